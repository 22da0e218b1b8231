// The text-file reader with any bytes and any byte-order mark, and the writer's encoding of
// what it read.
#include "common/textfile.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const TextFileContent content = DecodeTextFile(bytes);
    const QByteArray again = EncodeTextFile(content.lines, content.encoding);
    const TextFileContent back = DecodeTextFile(again);
    // What the writer wrote reads back as the same number of lines.
    if (back.lines.size() != content.lines.size())
        __builtin_trap();
    return 0;
}
