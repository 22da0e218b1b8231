#include "monitor/calls/numberdisplay.h"

#include <QRegularExpression>
#include <phonenumbers/phonenumberutil.h>

QString DisplayNumber(const QString& number) {
    using i18n::phonenumbers::PhoneNumber;
    using i18n::phonenumbers::PhoneNumberUtil;
    const PhoneNumberUtil* util = PhoneNumberUtil::GetInstance();
    PhoneNumber parsed;
    if (number.isEmpty() ||
        util->Parse(number.toStdString(), "JP", &parsed) != PhoneNumberUtil::NO_PARSING_ERROR ||
        !util->IsValidNumber(parsed))
        return number;
    std::string shown;
    util->Format(parsed,
                 parsed.country_code() == 81 ? PhoneNumberUtil::NATIONAL
                                             : PhoneNumberUtil::INTERNATIONAL,
                 &shown);
    return QString::fromStdString(shown);
}

bool IsDialableNumber(const QString& number) {
    static const QRegularExpression kDialable(QStringLiteral("^\\+?[0-9*#]+$"));
    return kDialable.match(number).hasMatch();
}
