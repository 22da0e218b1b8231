#pragma once

#include <QString>
#include <array>

// The program's version table (generated at build time from the project's version), with the
// twelve standard keys of a Windows version resource.
inline constexpr std::array<const char*, 12> kVersionKeys = {
    "Comments",     "CompanyName",    "FileDescription", "FileVersion",
    "InternalName", "LegalCopyright", "LegalTrademarks", "OriginalFilename",
    "PrivateBuild", "ProductName",    "ProductVersion",  "SpecialBuild",
};

// Value of key kVersionKeys[index]; empty for an index outside 0..11 or a key without value.
QString GetVersionInfoString(int index);

// The maker's page about the program, opened from the version dialog: the configured address,
// or (none configured) the README as a file address.
QString ProductPageUrl();

// Identity texts read once at start: program name, version, copyright and the agent text
// "program/version copyright" used as SIP User-Agent and mail agent.
struct ProgramIdentity {
    QString CtiPROGRAM;
    QString CtiVERSION;
    QString CtiCOPYRIGHT;
    QString CtiAGENT;

    static ProgramIdentity Read();
};
