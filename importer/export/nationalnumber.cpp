#include "importer/export/nationalnumber.h"

#include <QRegularExpression>
#include <algorithm>
#include <phonenumbers/phonenumberutil.h>

using i18n::phonenumbers::PhoneNumber;
using i18n::phonenumbers::PhoneNumberUtil;

namespace {

constexpr char kRegion[] = "JP";

// The part of the text that is the caller's number. libphonenumber would read letters as those
// of a vanity number ("(home)" as 4663) and skip a "*": a letter, a "*", a "/", a "、" or a
// "〜" ends the stretch of the number (what is dialled after the answer: "p", "w", "x12",
// "ext"; a note: 「（代表）」, "(home)"; a second number; a range), and the number is the first
// stretch with three digits or more, so that a note before it ("Tel.", "2F受付") goes too. The
// long-vowel mark and 一, which Japanese input gives for a dash, are dashes here. A tab or a
// zero-width space would stop libphonenumber: blanks only group digits.
QString CallerPart(const QString& text) {
    static const QRegularExpression kEnd(QStringLiteral("[\\p{L}*/、~\\x{301C}]"),
                                         QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression kDigit(QStringLiteral("\\d"),
                                           QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression kFiller(QStringLiteral("[\\s\\x00-\\x1f\\x7f\\x{200b}]"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    QString number = text.normalized(QString::NormalizationForm_KC);
    for (QChar& c : number)
        if (c == QChar(0x30FC) || c == QChar(0x4E00)) // ー 一
            c = u'-';
    const QStringList stretches = number.split(kEnd);
    const auto withDigits = [&](qsizetype least) {
        const auto found = std::find_if(stretches.begin(), stretches.end(),
                                        [&](const QString& s) { return s.count(kDigit) >= least; });
        return found == stretches.end() ? QString() : *found;
    };
    QString chosen = withDigits(3);
    if (chosen.isEmpty())
        chosen = withDigits(1); // nothing as long as a number: the digits there are
    return chosen.remove(kFiller);
}

std::string DigitsOnly(std::string text) {
    PhoneNumberUtil::GetInstance()->NormalizeDigitsOnly(&text);
    return text;
}

// "0", the prefix a Japanese number is dialled with at home.
std::string TrunkPrefix() {
    std::string prefix;
    PhoneNumberUtil::GetInstance()->GetNddPrefixForRegion(kRegion, true, &prefix);
    return prefix;
}

bool StartsWithTrunkPrefix(const std::string& digits) {
    return digits.rfind(TrunkPrefix(), 0) == 0;
}

// A Japanese number libphonenumber holds invalid (a short code, a wrong length): written at
// home it keeps its digits (the trunk prefix included, which the parse may have taken away);
// written with the country code it gets the trunk prefix in place of it.
std::string UnknownJapaneseNumber(const PhoneNumber& parsed, const std::string& written) {
    std::string number;
    PhoneNumberUtil::GetInstance()->GetNationalSignificantNumber(parsed, &number);
    const bool atHome = parsed.country_code_source() == PhoneNumber::FROM_DEFAULT_COUNTRY;
    const bool trunk = !atHome || StartsWithTrunkPrefix(DigitsOnly(written));
    return trunk && !StartsWithTrunkPrefix(number) ? TrunkPrefix() + number : number;
}

} // namespace

QString NationalPhoneNumber(const QString& text) {
    const PhoneNumberUtil* util = PhoneNumberUtil::GetInstance();
    const std::string written = CallerPart(text).toStdString();
    PhoneNumber parsed;
    const PhoneNumberUtil::ErrorType error = util->ParseAndKeepRawInput(written, kRegion, &parsed);
    if (error != PhoneNumberUtil::NO_PARSING_ERROR)
        return QString::fromStdString(DigitsOnly(written));
    std::string number;
    if (parsed.country_code() != util->GetCountryCodeForRegion(kRegion)) {
        util->Format(parsed, PhoneNumberUtil::E164, &number);
    } else if (util->IsValidNumber(parsed)) {
        parsed.clear_extension();
        util->Format(parsed, PhoneNumberUtil::NATIONAL, &number);
        number = DigitsOnly(number);
    } else {
        number = UnknownJapaneseNumber(parsed, written);
    }
    return QString::fromStdString(number);
}
