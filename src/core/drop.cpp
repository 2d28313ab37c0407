#include "core/drop.h"

#include <QStringDecoder>

namespace core {

QString dropPrompt() {
    return QStringLiteral("Drag two audiofiles here:") + kLineBreak;
}

DropStart planDropStart(bool firstCarriesFile, bool files) {
    if (!firstCarriesFile)
        return DropStart::Ignore;
    return files ? DropStart::AskRestart : DropStart::Load;
}

QString readableName(const QByteArray& bytes) {
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString name = utf8(bytes);
    if (!utf8.hasError())
        return name;
    name = QString::fromLatin1(bytes);
    for (QChar& c : name)
        if (c.unicode() >= 0x80 && c.unicode() < 0xa0)
            c = QChar::ReplacementCharacter;
    return name;
}

QString notValidLine(int slot, const QString& name) {
    const QString tryAgain = kLineBreak + QStringLiteral("please try again");
    // No quotation marks for B, unlike the line for A.
    return slot == 1 ? QStringLiteral("file '") + name + QStringLiteral("' not valid!") + tryAgain
                     : QStringLiteral("file ") + name + QStringLiteral(" not valid!") + tryAgain;
}

DropPlan planDrop(const DropSlots& before, const std::vector<DropItem>& items,
                  const std::function<bool(int)>& opens) {
    DropPlan plan;
    plan.nameA = before.nameA;
    plan.nameText = before.nameText;
    bool haveA = before.haveA;
    bool haveB = before.haveB;
    const auto complain = [&plan](const QString& line) {
        ++plan.beeps;
        plan.errorText = line;
    };
    for (int i = 0; i < int(items.size()); ++i) {
        const DropItem& item = items[size_t(i)];
        if (!item.carriesFile)
            continue;
        if (!haveA) {
            if (!opens(i)) {
                complain(notValidLine(1, item.name));
                continue;
            }
            haveA = true;
            plan.fileA = i;
            plan.nameA = item.name;
            plan.nameText = QStringLiteral("A = ") + item.name + kLineBreak;
        } else if (!haveB) {
            if (!opens(i)) {
                complain(notValidLine(2, item.name));
                continue;
            }
            haveB = true;
            plan.fileB = i;
            plan.nameB = item.name;
            plan.nameText += QStringLiteral("B = ") + item.name + kLineBreak;
            plan.pairComplete = true;
            if (plan.nameB == plan.nameA)
                complain(QStringLiteral("files have identical names!") + kLineBreak);
        } else {
            complain(QStringLiteral("only the first two audio files were taken"));
            break;
        }
    }
    return plan;
}

} // namespace core
