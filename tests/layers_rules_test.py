#!/usr/bin/python3
"""layers_test.py run on small trees of its own making: a tree that keeps the layers passes, and
each kind of upward include, upward link and link circle fails with the edge named."""
import pathlib
import subprocess
import sys
import tempfile
import unittest

SCRIPT = pathlib.Path(__file__).with_name("layers_test.py")

# The monitor as it is: libraries in layers, the programs above them.
MONITOR = {
    "common/CMakeLists.txt": "add_library(ringwatch_common STATIC text.cpp)\n"
                             "add_subdirectory(desktop)\n",
    "common/text.h": "#pragma once\n",
    "common/desktop/CMakeLists.txt":
        "add_library(ringwatch_desktop STATIC openurl.cpp)\n"
        "target_link_libraries(ringwatch_desktop PUBLIC ringwatch_common PRIVATE Qt6::Gui)\n",
    "common/desktop/openurl.h": '#include "common/text.h"\n',
    "monitor/sip/CMakeLists.txt":
        "# The SIP client.\n"
        "add_library(ringwatch_sip STATIC sipclient.cpp)\n"
        "target_link_libraries(ringwatch_sip PUBLIC ringwatch_common Qt6::Network)\n",
    "monitor/sip/sipclient.cpp": '#include "common/text.h"\n#include "sipclient.h"\n',
    "monitor/app/CMakeLists.txt":
        "add_library(ringwatch_app STATIC controller.cpp programrun.cpp)\n"
        "target_link_libraries(ringwatch_app\n"
        "    PUBLIC ringwatch_sip ringwatch_common  # the layers below\n"
        "           Qt6::Core)\n",
    "monitor/app/controller.h": '#include "monitor/sip/sipclient.h"\n',
    "monitor/app/programrun.cpp": '#include "monitor/app/controller.h"\n',
    "monitor/ui/CMakeLists.txt":
        "add_library(ringwatch_ui STATIC mainform.cpp)\n"
        "target_link_libraries(ringwatch_ui PUBLIC ringwatch_app PRIVATE ringwatch_desktop)\n",
    "monitor/ui/mainform.cpp": '#include "monitor/app/controller.h"\n'
                               '#include "common/desktop/openurl.h"\n',
    "monitor/CMakeLists.txt":
        "add_executable(RingWatch main.cpp)\n"
        "target_link_libraries(RingWatch PRIVATE ringwatch_ui ringwatch_desktop)\n",
    "monitor/main.cpp": '#include "monitor/ui/mainform.h"\n',
    "testkit/CMakeLists.txt":
        "add_library(ringwatch_testkit STATIC udppeer.cpp)\n"
        "target_link_libraries(ringwatch_testkit PUBLIC ringwatch_sip)\n",
    "testkit/udppeer.cpp": '#include "monitor/sip/sipclient.h"\n',
    "tests/CMakeLists.txt":
        "function(rw_test name)\n"
        "    add_executable(${name} ${ARGN})\n"
        "    target_link_libraries(${name} PRIVATE ringwatch_testkit)\n"
        "endfunction()\n"
        "add_executable(ui_test ui_test.cpp)\n"
        "target_link_libraries(ui_test PRIVATE ringwatch_ui ringwatch_testkit)\n",
    "tests/monitor/ui_test.cpp": '#include "monitor/ui/mainform.h"\n'
                                 '#include "testkit/udppeer.h"\n',
    "packaging/CMakeLists.txt":
        "install(CODE [[\n"
        "    target_link_libraries(ringwatch_common PRIVATE ringwatch_ui)\n"
        "]])\n",
}

# PhonebookPull split into one library per folder, its program in the flat folder.
IMPORTER_SPLIT = {
    "importer/sources/CMakeLists.txt":
        "add_library(phonebookpull_sources STATIC vcard.cpp)\n"
        "target_link_libraries(phonebookpull_sources PUBLIC ringwatch_common)\n",
    "importer/sources/vcard.cpp": '#include "common/text.h"\n',
    "importer/export/CMakeLists.txt":
        "add_library(phonebookpull_export STATIC phonelist.cpp)\n"
        "target_link_libraries(phonebookpull_export PUBLIC phonebookpull_sources)\n",
    "importer/export/phonelist.cpp": '#include "importer/sources/vcard.h"\n',
    "importer/session/CMakeLists.txt":
        "add_library(phonebookpull_session STATIC session.cpp)\n"
        "target_link_libraries(phonebookpull_session PUBLIC phonebookpull_export\n"
        "                      phonebookpull_sources)\n",
    "importer/session/session.cpp": '#include "importer/export/phonelist.h"\n',
    "importer/ui/CMakeLists.txt":
        "add_library(phonebookpull_ui STATIC importform.cpp)\n"
        "target_link_libraries(phonebookpull_ui PUBLIC phonebookpull_session\n"
        "                      PRIVATE ringwatch_desktop)\n",
    "importer/ui/importform.cpp": '#include "importer/session/session.h"\n'
                                  '#include "common/desktop/openurl.h"\n',
    "importer/CMakeLists.txt": "add_executable(PhonebookPull main.cpp)\n"
                               "target_link_libraries(PhonebookPull PRIVATE phonebookpull_ui)\n",
    "importer/main.cpp": '#include "importer/ui/importform.h"\n',
}

# PhonebookPull as one folder, as it is before the split.
IMPORTER_FLAT = {
    "importer/CMakeLists.txt":
        "add_library(phonebookpull_core STATIC vcard.cpp)\n"
        "target_link_libraries(phonebookpull_core PUBLIC ringwatch_common\n"
        "                      PRIVATE ringwatch_desktop)\n"
        "add_executable(PhonebookPull main.cpp)\n"
        "target_link_libraries(PhonebookPull PRIVATE phonebookpull_core)\n",
    "importer/vcard.cpp": '#include "common/text.h"\n#include "common/desktop/openurl.h"\n',
    "importer/main.cpp": '#include "importer/vcard.h"\n',
}


class Layers(unittest.TestCase):
    def run_on(self, files: dict):
        with tempfile.TemporaryDirectory() as root:
            for name, text in files.items():
                path = pathlib.Path(root, name)
                path.parent.mkdir(parents=True, exist_ok=True)
                path.write_text(text, encoding="utf-8")
            done = subprocess.run([sys.executable, str(SCRIPT), root], capture_output=True,
                                  text=True, timeout=60)
        return done.returncode, done.stdout

    def assert_passes(self, files: dict):
        code, output = self.run_on(files)
        self.assertEqual(code, 0, output)
        self.assertIn(", 0 against the layers", output)

    def assert_fails_with(self, files: dict, *lines):
        code, output = self.run_on(files)
        self.assertEqual(code, 1, output)
        for line in lines:
            self.assertIn(line, output.splitlines())

    def with_file(self, name: str, text: str, base=None):
        return {**(base or {**MONITOR, **IMPORTER_SPLIT}), name: text}

    def test_trees_that_keep_the_layers_pass(self):
        self.assert_passes({**MONITOR, **IMPORTER_SPLIT})
        self.assert_passes({**MONITOR, **IMPORTER_FLAT})

    def test_an_upward_include_fails(self):
        self.assert_fails_with(
            self.with_file("monitor/sip/sipclient.h", '#include "monitor/app/controller.h"\n'),
            "monitor/sip/sipclient.h: includes monitor/app/controller.h "
            "(monitor/sip may not use monitor/app)")
        self.assert_fails_with(
            self.with_file("common/text.cpp", '#include "common/desktop/openurl.h"\n'),
            "common/text.cpp: includes common/desktop/openurl.h "
            "(common may not use common/desktop)")
        self.assert_fails_with(
            self.with_file("testkit/desktop.cpp", '#include "monitor/ui/mainform.h"\n'),
            "testkit/desktop.cpp: includes monitor/ui/mainform.h (testkit may not use monitor/ui)")
        self.assert_fails_with(
            self.with_file("testkit/wait.h", '#include "tests/support/require.h"\n'),
            "testkit/wait.h: includes tests/support/require.h (testkit may not use tests)")
        self.assert_fails_with(
            self.with_file("probe/probeform.cpp", '#include "monitor/calls/callwire.h"\n'),
            "probe/probeform.cpp: includes monitor/calls/callwire.h "
            "(probe may not use monitor/calls)")

    def test_the_importer_folders_point_down(self):
        self.assert_fails_with(
            self.with_file("importer/sources/carddav.cpp", '#include "importer/export/csv.h"\n'),
            "importer/sources/carddav.cpp: includes importer/export/csv.h "
            "(importer/sources may not use importer/export)")
        self.assert_fails_with(
            self.with_file("importer/session/signin.cpp", '#include "common/desktop/openurl.h"\n'),
            "importer/session/signin.cpp: includes common/desktop/openurl.h "
            "(importer/session may not use common/desktop)")
        self.assert_fails_with(
            self.with_file("importer/export/csv.cpp", '#include "importer/ui/importform.h"\n'),
            "importer/export/csv.cpp: includes importer/ui/importform.h "
            "(importer/export may not use importer/ui)")
        self.assert_fails_with(
            self.with_file("importer/vcard.cpp", '#include "monitor/sip/sipclient.h"\n',
                           {**MONITOR, **IMPORTER_FLAT}),
            "importer/vcard.cpp: includes monitor/sip/sipclient.h "
            "(importer may not use monitor/sip)")

    def test_a_folder_without_rules_fails(self):
        self.assert_fails_with(self.with_file("monitor/roles/role.cpp", "int x;\n"),
                               "monitor/roles/role.cpp: monitor/roles is in no layer "
                               "(give it rules in layers_test.py)")

    def test_an_upward_link_fails(self):
        tree = {**MONITOR, **IMPORTER_SPLIT}
        tree["monitor/sip/CMakeLists.txt"] += "target_link_libraries(ringwatch_sip PRIVATE\n" \
                                              "    $<LINK_ONLY:ringwatch_app>)\n"
        tree["testkit/CMakeLists.txt"] += "target_link_libraries(ringwatch_testkit PUBLIC " \
                                          "ringwatch_ui)\n"
        tree["importer/export/CMakeLists.txt"] += "target_link_libraries(phonebookpull_export " \
                                                  "PRIVATE ringwatch_desktop)\n"
        self.assert_fails_with(
            tree,
            "monitor/sip/CMakeLists.txt: ringwatch_sip links ringwatch_app "
            "(monitor/sip may not use monitor/app)",
            "testkit/CMakeLists.txt: ringwatch_testkit links ringwatch_ui "
            "(testkit may not use monitor/ui)",
            "importer/export/CMakeLists.txt: phonebookpull_export links ringwatch_desktop "
            "(importer/export may not use common/desktop)")

    def test_a_link_circle_fails(self):
        tree = {**MONITOR, **IMPORTER_SPLIT}
        tree["monitor/app/CMakeLists.txt"] += \
            "add_library(ringwatch_roles STATIC roles.cpp)\n" \
            "target_link_libraries(ringwatch_roles PUBLIC ringwatch_app)\n" \
            "target_link_libraries(ringwatch_app PRIVATE ringwatch_roles)\n"
        self.assert_fails_with(tree, "link circle: ringwatch_app -> ringwatch_roles -> "
                                     "ringwatch_app")

    def test_comments_and_bracket_texts_are_no_links(self):
        tree = {**MONITOR, **IMPORTER_SPLIT}
        tree["monitor/sip/CMakeLists.txt"] += \
            "# target_link_libraries(ringwatch_sip PRIVATE ringwatch_app)\n" \
            "#[[ target_link_libraries(ringwatch_sip PRIVATE ringwatch_ui) ]]\n" \
            "message(STATUS \"target_link_libraries(ringwatch_sip ringwatch_ui)\")\n"
        self.assert_passes(tree)


if __name__ == "__main__":
    unittest.main()
