#include "platform/PhraseToolTip.h"

#include "core/PhraseTexts.h"

QString PhraseToolTip(int n)
{
    const QString reading = QString::fromUtf8(PhraseTexts::Reading(n));
    const QString meaning = QString::fromUtf8(PhraseTexts::Meaning(n));
    if (reading.isEmpty()) return {};
    // Kept on their lines: a tooltip would otherwise wrap a reading apart.
    return QStringLiteral("<p style='white-space:pre'><span style='font-size:large'>%1</span><br>%2</p>")
        .arg(reading.toHtmlEscaped(), meaning.toHtmlEscaped());
}
