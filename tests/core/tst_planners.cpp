// The decisions of the test, one table of cases each: a state goes in, the
// plan that comes out is compared field by field.
#include "core/drop.h"
#include "core/trial.h"

#include <QTest>

using namespace core;

// Lets the tables carry a TestState as a column type. The macro has to stand at global scope,
// outside any namespace, and before the first use of the type in a column.
Q_DECLARE_METATYPE(core::TestState)

namespace {

// The line break as a QString, so that "A = a.wav" + CR joins strings; two plain literals could
// not be added.
const QString CR(kLineBreak);

} // namespace

// Each test pairs a _data slot, which fills a table, with a slot of the same name that runs once
// per row. The planners take a state by value or reference and return a plan, so no window, player
// or file is needed. In the rows, fields of TestState that are not named keep their defaults, and
// the named ones must follow the order of their declaration.
class TestPlanners : public QObject {
    Q_OBJECT

private slots:
    // An answer of 1 says X is A and 2 says X is B, the same numbers as xvalue. A right answer
    // gives status 1, a wrong one 2 and a guess 3. Only a guess disables both buttons, beeps and
    // carries a message.
    void vote_data() {
        QTest::addColumn<TestState>("before");
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("raiseCorrect");
        QTest::addColumn<bool>("disableBoth");
        QTest::addColumn<bool>("beep");
        QTest::addColumn<QString>("message");
        // The columns are plain int, so the enumerators are converted once here and keep the rows
        // short.
        const int correct = int(Outcome::Correct), wrong = int(Outcome::False),
                  guessed = int(Outcome::Guessed);
        QTest::newRow("X is A, answer A")
            << TestState{.xvalue = 1, .files = true} << 1 << correct << 1 << true << false << false << "";
        QTest::newRow("X is B, answer B")
            << TestState{.xvalue = 2, .files = true} << 2 << correct << 1 << true << false << false << "";
        QTest::newRow("X is A, answer B")
            << TestState{.xvalue = 1, .files = true} << 2 << wrong << 2 << false << false << false << "";
        QTest::newRow("X is B, answer A")
            << TestState{.xvalue = 2, .files = true} << 1 << wrong << 2 << false << false << false << "";
        // X not heard: not compared, even when the answer would be right.
        QTest::newRow("guess, right answer") << TestState{.xvalue = 1, .files = true, .guess = true} << 1
                                             << guessed << 3 << false << true << true << "Don't guess!";
        QTest::newRow("guess, wrong answer") << TestState{.xvalue = 1, .files = true, .guess = true} << 2
                                             << guessed << 3 << false << true << true << "Don't guess!";
        // The score does not change the judgement.
        QTest::newRow("correct at a full bar")
            << TestState{.xvalue = 2, .files = true, .correct = 20, .wrong = 20} << 2 << correct << 1 << true
            << false << false << "";
    }
    void vote() {
        QFETCH(TestState, before);
        QFETCH(int, answer);
        const VotePlan plan = judgeVote(before, answer);
        // QTEST compares with the named column of the current row and needs exactly the same type,
        // hence the conversions of the enum values to int.
        QTEST(int(plan.outcome), "outcome");
        QTEST(int(plan.status), "status");
        QTEST(plan.raiseCorrect, "raiseCorrect");
        QTEST(plan.disableBoth, "disableBoth");
        QTEST(plan.beep, "beep");
        QTEST(plan.errorText, "message");
    }

    // The other button is disabled whenever files are loaded. A vote is cast only if, in addition,
    // the button is down and the trial has not been judged yet.
    void voteClick_data() {
        QTest::addColumn<TestState>("before");
        QTest::addColumn<bool>("pressed");
        QTest::addColumn<bool>("disableOther");
        QTest::addColumn<bool>("castVote");
        // Without files a press has no effect at all, even though the trial has not been judged.
        QTest::newRow("no files") << TestState{.guess = true} << true << false << false;
        QTest::newRow("no files, after a vote") << TestState{.voted = true} << true << false << false;
        QTest::newRow("open trial, pressed")
            << TestState{.files = true, .guess = true} << true << true << true;
        QTest::newRow("open trial, not pressed")
            << TestState{.files = true, .guess = true} << false << true << false;
        // Pressing a button after the verdict must not count the same trial twice.
        QTest::newRow("judged trial") << TestState{.voted = true, .files = true} << true << true << false;
    }
    void voteClick() {
        QFETCH(TestState, before);
        QFETCH(bool, pressed);
        const VoteClickPlan plan = planVoteClick(before, pressed);
        QTEST(plan.disableOther, "disableOther");
        QTEST(plan.castVote, "castVote");
    }

    // The three results depend on different things. A new trial starts when the last one was
    // judged, whichever sound is played. The score is reset only together with a new trial, with
    // automatic reset on and one counter at exactly 20. The guess mark is cleared whenever sound
    // 3, which is X, is played, because from then on X has been heard.
    void play_data() {
        QTest::addColumn<TestState>("before");
        QTest::addColumn<int>("sound");
        QTest::addColumn<bool>("newTrial");
        QTest::addColumn<bool>("resetScore");
        QTest::addColumn<bool>("clearGuess");
        QTest::newRow("open trial, A")
            << TestState{.files = true, .guess = true} << 1 << false << false << false;
        QTest::newRow("open trial, X")
            << TestState{.files = true, .guess = true} << 3 << false << false << true;
        QTest::newRow("judged, B") << TestState{.voted = true, .files = true} << 2 << true << false << false;
        QTest::newRow("judged, X") << TestState{.voted = true, .files = true} << 3 << true << false << true;
        // autoReset is not named, so this row also relies on its default being on; the row that
        // switches it off is further down.
        QTest::newRow("judged, correct at 20")
            << TestState{.voted = true, .files = true, .correct = 20, .wrong = 3} << 1 << true << true
            << false;
        QTest::newRow("judged, false at 20")
            << TestState{.voted = true, .files = true, .wrong = 20} << 3 << true << true << true;
        QTest::newRow("judged, 19 is not full")
            << TestState{.voted = true, .files = true, .correct = 19, .wrong = 19} << 1 << true << false
            << false;
        // The test is for equality: a counter that has somehow passed 20 does not trigger the
        // reset.
        QTest::newRow("judged, above 20 is not 20")
            << TestState{.voted = true, .files = true, .correct = 21} << 1 << true << false << false;
        QTest::newRow("judged at 20, auto Reset off")
            << TestState{.voted = true, .files = true, .correct = 20, .autoReset = false} << 1 << true
            << false << false;
        // A full bar alone resets nothing: only the start of a trial does.
        QTest::newRow("open trial at 20")
            << TestState{.files = true, .correct = 20} << 1 << false << false << false;
        // After Clear a judged trial still opens the next one.
        QTest::newRow("no files, judged") << TestState{.voted = true} << 1 << true << false << false;
        // Hearing X clears the mark even with no files loaded and no trial to start.
        QTest::newRow("no files, X") << TestState{} << 3 << false << false << true;
    }
    void play() {
        QFETCH(TestState, before);
        QFETCH(int, sound);
        const PlayPlan plan = planPlay(before, sound);
        QTEST(plan.newTrial, "newTrial");
        QTEST(plan.resetScore, "resetScore");
        QTEST(plan.clearGuess, "clearGuess");
    }

    // X plays the file behind it; before the first draw it has none.
    void movie_data() {
        // Sounds 1 and 2 name their file directly, whatever xvalue says. Sound 3 gives xvalue
        // itself, so it is 0, no file, as long as nothing has been drawn. Rows A and B use the
        // opposite xvalue, so mixing up the two arguments would show.
        QTest::addColumn<int>("sound");
        QTest::addColumn<int>("xvalue");
        QTest::addColumn<int>("movie");
        QTest::newRow("A") << 1 << 2 << 1;
        QTest::newRow("B") << 2 << 1 << 2;
        QTest::newRow("X is A") << 3 << 1 << 1;
        QTest::newRow("X is B") << 3 << 2 << 2;
        QTest::newRow("X before the first draw") << 3 << 0 << 0;
        QTest::newRow("unknown sound") << 4 << 1 << 0;
    }
    void movie() {
        QFETCH(int, sound);
        QFETCH(int, xvalue);
        QTEST(int(movieFor(sound, xvalue)), "movie");
    }

    // Every byte of a name is kept: two names give the same text exactly
    // when their bytes are the same.
    void fileNameText_data() {
        // Well-formed UTF-8 is decoded as usual. A byte that is no part of a valid sequence
        // becomes the single code unit 0xDC00 plus the byte, a lone low surrogate that valid UTF-8
        // cannot produce. Thus different bytes never end up as the same text.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << QByteArray("a.wav") << "a.wav";
        QTest::newRow("utf-8") << QByteArray("caf\xc3\xa9.wav") << QString::fromUtf8("caf\u00e9.wav");
        QTest::newRow("four bytes") << QByteArray("\xf0\x9f\x8e\xb5.wav")
                                    << QString::fromUtf8("\U0001F3B5.wav");
        QTest::newRow("latin-1") << QByteArray("caf\xe9.wav") << QStringView(u"caf\xDCE9.wav").toString();
        QTest::newRow("cut short") << QByteArray("caf\xc3.wav") << QStringView(u"caf\xDCC3.wav").toString();
        // Each byte of an unfinished sequence is kept on its own: two bytes in, two code units
        // out.
        QTest::newRow("cut short at the end")
            << QByteArray("a\xe2\x80") << QStringView(u"a\xDCE2\xDC80").toString();
        // A two-byte spelling of a character that fits in one byte. Decoding it would give the
        // same text as the plain character and merge two names.
        QTest::newRow("overlong") << QByteArray("\xc0\xaf") << QStringView(u"\xDCC0\xDCAF").toString();
        // These bytes would decode to U+D800. Accepting such sequences would break the one-to-one
        // rule: ED B3 A9 would become U+DCE9, the very text that a stray byte E9 gives.
        QTest::newRow("a surrogate") << QByteArray("\xed\xa0\x80")
                                     << QStringView(u"\xDCED\xDCA0\xDC80").toString();
        // The sequence would stand for U+110000, the first value past the end of Unicode.
        QTest::newRow("beyond U+10FFFF")
            << QByteArray("\xf4\x90\x80\x80") << QStringView(u"\xDCF4\xDC90\xDC80\xDC80").toString();
        // Control codes are valid UTF-8 but are replaced all the same: carriage return, 0x0D,
        // becomes 0xDC0D. The expected literal is split after each letter's predecessor because a
        // \x escape swallows every hex digit that follows, and b, c and d are hex digits.
        QTest::newRow("control codes") << QByteArray("a\rb\nc\td\x7f")
                                       << QStringView(u"a\xDC0D"
                                                      u"b\xDC0A"
                                                      u"c\xDC09"
                                                      u"d\xDC7F")
                                              .toString();
        // Only the ASCII control codes are replaced; U+0085 and U+202E come through as decoded.
        QTest::newRow("C1 and directional marks stay")
            << QByteArray("\xc2\x85\xe2\x80\xae") << QStringView(u"\x0085\x202E").toString();
    }
    void fileNameText() {
        QFETCH(QByteArray, bytes);
        QTEST(core::fileNameText(bytes), "name");
    }

    // Lines are written "A = name" and so on; the part is given as "first last", or "-".
    void differingPart_data() {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("part");
        // Positions count from the start of the line, with the prefix "A = " taking 0 to 3. In "A
        // = take_A_x.wav" the name begins at 4 and the differing letter is at 9. The second number
        // is the position after the part, so one letter reads "9 10".
        const QStringList middle{"A = take_A_x.wav", "B = take_B_x.wav", ""};
        QTest::newRow("A, in the middle") << middle << 0 << "9 10";
        QTest::newRow("B, in the middle") << middle << 1 << "9 10";
        // Common to both names are "a" in front and ".wav" behind. Nothing of A is left between
        // them, so the part is empty, but its place, 5, is still reported.
        QTest::newRow("A shorter: the place where B goes on")
            << QStringList{"A = a.wav", "B = a2.wav"} << 0 << "5 5";
        QTest::newRow("B longer") << QStringList{"A = a.wav", "B = a2.wav"} << 1 << "5 6";
        // Only the combining accent at 5 differs, but the part begins at 4 with the letter e, so
        // that the accent is not separated from its letter.
        QTest::newRow("an accent keeps its letter")
            << QStringList{QString::fromUtf8("A = e\u0301.wav"), QString::fromUtf8("B = e\u0300.wav")} << 0
            << "4 6";
        QTest::newRow("same names") << QStringList{"A = a.wav", "B = a.wav"} << 0 << "-";
        QTest::newRow("no partner") << QStringList{"A = a.wav", "file b.wav not valid!"} << 0 << "-";
        QTest::newRow("not a file line")
            << QStringList{"A = a.wav", "B = b.wav", "files have identical names!"} << 2 << "-";
    }
    void differingPart() {
        QFETCH(QStringList, lines);
        QFETCH(int, line);
        const auto part = core::differingPart(lines[line], lines);
        // The result is optional; "-" stands for no part, so that both cases fit one text column.
        QTEST(part ? QStringLiteral("%1 %2").arg(part->first).arg(part->second) : QStringLiteral("-"),
              "part");
    }

    // Playing A or B checks only its own slot. X checks both, whatever xvalue is, so the outcome
    // does not depend on which file is behind X, nor on whether one has been drawn.
    void checksSlot_data() {
        QTest::addColumn<int>("sound");
        QTest::addColumn<int>("xvalue");
        QTest::addColumn<bool>("a");
        QTest::addColumn<bool>("b");
        QTest::newRow("A") << 1 << 2 << true << false;
        QTest::newRow("B") << 2 << 1 << false << true;
        QTest::newRow("X is A") << 3 << 1 << true << true;
        QTest::newRow("X is B") << 3 << 2 << true << true;
        QTest::newRow("X before the first draw") << 3 << 0 << true << true;
        QTest::newRow("unknown sound") << 4 << 1 << false << false;
    }
    void checksSlot() {
        QFETCH(int, sound);
        QFETCH(int, xvalue);
        // The last argument is the slot asked about, 1 for A and 2 for B.
        QTEST(core::checksSlot(sound, xvalue, 1), "a");
        QTEST(core::checksSlot(sound, xvalue, 2), "b");
    }

    // Each row gives a state and one key, and expects the action together with the status
    // afterwards. The answer is 1 or 2 for a vote and 0 for everything else.
    void key_data() {
        QTest::addColumn<TestState>("before");
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("action");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("answer");
        // The arrow keys reach the planner as one-character strings too, holding control
        // characters 28 and 29.
        const QString left(QChar(28)), right(QChar(29));
        // Takes the arguments with their proper types, so a literal key becomes a QString and the
        // action is turned into an int in one place.
        const auto row = [](const char* name, TestState s, QString key, KeyAction a, int status, int answer) {
            QTest::newRow(name) << s << key << int(a) << status << answer;
        };
        // Space decides on status alone, whatever the player does.
        row("space, status 1", TestState{.status = 1, .files = true, .guess = true}, " ",
            KeyAction::StopPlayer, 0, 0);
        // Status 1 stops the player and goes to 0; each other status starts it and goes to 1. The
        // verdicts 2 and 3 below are therefore overwritten by a start.
        row("space, status 0", TestState{.files = true, .guess = true}, " ", KeyAction::StartPlayer, 1, 0);
        row("space after a false vote", TestState{.status = 2, .voted = true, .files = true, .wrong = 1}, " ",
            KeyAction::StartPlayer, 1, 0);
        row("space after a guess", TestState{.status = 3, .voted = true, .files = true, .wrong = 1}, " ",
            KeyAction::StartPlayer, 1, 0);
        row("space without files", TestState{}, " ", KeyAction::StartPlayer, 1, 0);
        // The buttons' keys act in every state and leave status to the click.
        row("a", TestState{.status = 2, .voted = true}, "a", KeyAction::ClickPlayA, 2, 0);
        // Letters count in either case.
        row("B upper case", TestState{.files = true, .guess = true}, "B", KeyAction::ClickPlayB, 0, 0);
        row("x", TestState{.voted = true, .files = true}, "x", KeyAction::ClickPlayX, 0, 0);
        row("r", TestState{}, "r", KeyAction::ClickReset, 0, 0);
        row("c", TestState{.files = true, .guess = true}, "c", KeyAction::ClickClear, 0, 0);
        // Votes only while a trial is open.
        row("<, open trial", TestState{.files = true, .guess = true}, "<", KeyAction::Vote, 0, 1);
        // The status stays 0 here, since the plan only names the vote; the verdict comes from
        // judgeVote.
        row(">, open trial", TestState{.files = true}, ">", KeyAction::Vote, 0, 2);
        row("left arrow", TestState{.files = true}, left, KeyAction::Vote, 0, 1);
        row("right arrow", TestState{.files = true}, right, KeyAction::Vote, 0, 2);
        // Once judged, the key does nothing and the status of the verdict is left as it was.
        row("<, judged", TestState{.status = 1, .voted = true, .files = true, .correct = 1}, "<",
            KeyAction::None, 1, 0);
        row("right arrow, no files", TestState{}, right, KeyAction::None, 0, 0);
        row("other key", TestState{.status = 1, .files = true, .guess = true}, "d", KeyAction::None, 1, 0);
        row("return", TestState{.files = true, .guess = true}, "\r", KeyAction::None, 0, 0);
    }
    void key() {
        QFETCH(TestState, before);
        QFETCH(QString, key);
        const KeyPlan plan = planKey(before, key);
        QTEST(int(plan.action), "action");
        QTEST(int(plan.status), "status");
        QTEST(int(plan.answer), "answer");
    }

    // The first item decides: if it carries no file, the whole drop is ignored, even over a loaded
    // pair. Otherwise a full pair leads to the question whether to restart, and anything less
    // loads at once.
    void dropStart_data() {
        QTest::addColumn<bool>("firstCarriesFile");
        QTest::addColumn<bool>("files");
        QTest::addColumn<int>("start");
        QTest::newRow("no file first, empty") << false << false << int(DropStart::Ignore);
        QTest::newRow("no file first, over a pair") << false << true << int(DropStart::Ignore);
        QTest::newRow("file, slots not full") << true << false << int(DropStart::Load);
        QTest::newRow("file, over a pair") << true << true << int(DropStart::AskRestart);
    }
    void dropStart() {
        QFETCH(bool, firstCarriesFile);
        QFETCH(bool, files);
        QTEST(int(planDropStart(firstCarriesFile, files)), "start");
    }

    // Items are written "name+" (opens), "name-" (does not open) or "~" (carries
    // no file). The plan names which items became A and B and which were opened.
    void drop_data() {
        // fileA and fileB are indexes into the dropped items, and -1 means that this drop did not
        // fill the slot, which also holds when A was loaded earlier.
        QTest::addColumn<bool>("haveA");
        QTest::addColumn<QString>("nameA");
        QTest::addColumn<QString>("nameText");
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<int>("fileA");
        QTest::addColumn<int>("fileB");
        QTest::addColumn<QList<int>>("opened");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("beeps");
        QTest::addColumn<bool>("pairComplete");
        // Follows the message for an unreadable file; the other messages do not carry it.
        const QString start = "Drop files here";
        const QString retry = CR + "please try again";
        const QString AB = "A = a.wav" + CR + "B = b.mp3" + CR;
        QTest::newRow("two good files") << false << "" << start << QStringList{"a.wav+", "b.mp3+"} << 0 << 1
                                        << QList<int>{0, 1} << AB << "" << 0 << true;
        // Once both slots are filled, the rest is not even tried: opened stops at 1, and the
        // surplus is reported with one beep.
        QTest::newRow("three: the third is not opened")
            << false << "" << start << QStringList{"a.wav+", "b.mp3+", "c.wav+"} << 0 << 1 << QList<int>{0, 1}
            << AB << "only the first two audio files were taken" << 1 << true;
        // A failed file does not use up a slot, so items 1 and 2 become A and B. The message stays
        // although the pair is complete.
        QTest::newRow("bad first, two good follow")
            << false << "" << start << QStringList{"bad.wav-", "a.wav+", "b.mp3+"} << 1 << 2
            << QList<int>{0, 1, 2} << AB << "file 'bad.wav' not valid!" + retry << 1 << true;
        QTest::newRow("only a bad file at start")
            << false << "" << start << QStringList{"bad.wav-"} << -1 << -1 << QList<int>{0} << start
            << "file 'bad.wav' not valid!" + retry << 1 << false;
        // The wording depends on the slot being filled: the name is quoted while A is empty and
        // bare once A is loaded.
        QTest::newRow("bad file for B has no quotes")
            << true << "a.wav"
            << "A = a.wav" + CR << QStringList{"bad.wav-"} << -1 << -1 << QList<int>{0} << "A = a.wav" + CR
            << "file bad.wav not valid!" + retry << 1 << false;
        // fileA stays -1 because A was there before; only slot B takes an item from this drop.
        QTest::newRow("A loaded: one file becomes B")
            << true << "a.wav"
            << "A = a.wav" + CR << QStringList{"b.mp3+"} << -1 << 0 << QList<int>{0} << AB << "" << 0 << true;
        QTest::newRow("A loaded: two files, surplus")
            << true << "a.wav"
            << "A = a.wav" + CR << QStringList{"b.mp3+", "c.wav+"} << -1 << 0 << QList<int>{0} << AB
            << "only the first two audio files were taken" << 1 << true;
        // Equal names are reported, but both files are still taken and the pair counts as
        // complete.
        QTest::newRow("same name twice")
            << false << "" << start << QStringList{"a.wav+", "a.wav+"} << 0 << 1 << QList<int>{0, 1}
            << "A = a.wav" + CR + "B = a.wav" + CR << "files have identical names!" + CR << 1 << true;
        // The last problem stays; each one beeps.
        QTest::newRow("two problems")
            << false << "" << start << QStringList{"x.wav-", "y.wav-"} << -1 << -1 << QList<int>{0, 1}
            << start << "file 'y.wav' not valid!" + retry << 2 << false;
        // By the time bad.wav is tried, a.wav has become A, so its name appears without quotes.
        QTest::newRow("an earlier problem stays when later files load")
            << false << "" << start << QStringList{"a.wav+", "bad.wav-", "b.mp3+"} << 0 << 2
            << QList<int>{0, 1, 2} << AB << "file bad.wav not valid!" + retry << 1 << true;
        // Item 1 is passed over without an attempt to open it and without a beep, so opened jumps
        // from 0 to 2.
        QTest::newRow("later item without a file is skipped")
            << false << "" << start << QStringList{"a.wav+", "~", "b.mp3+"} << 0 << 2 << QList<int>{0, 2}
            << AB << "" << 0 << true;
        // No new A is found, so the old name and the empty text are both handed back unchanged.
        QTest::newRow("after restart: empty text")
            << false << "old.wav"
            << "" << QStringList{"bad.wav-"} << -1 << -1 << QList<int>{0} << ""
            << "file 'bad.wav' not valid!" + retry << 1 << false;
    }
    void drop() {
        QFETCH(bool, haveA);
        QFETCH(QString, nameA);
        QFETCH(QString, nameText);
        QFETCH(QStringList, items);
        std::vector<DropItem> dropped;
        QList<bool> good;
        for (const QString& item : items) {
            // Cutting off the last character leaves the name; for "~" that is an empty name,
            // marked as carrying no file. The good list is filled in step, so both share one
            // index.
            dropped.push_back({item.chopped(1), item != "~"});
            good << item.endsWith('+');
        }
        QList<int> opened;
        // Stands in for opening a file: it notes which item was asked for, and in what order, then
        // answers from the row's "+" or "-".
        const DropPlan plan = planDrop({haveA, false, nameA, nameText}, dropped, [&](int i) {
            opened << i;
            return good[i];
        });
        QTEST(plan.fileA, "fileA");
        QTEST(plan.fileB, "fileB");
        QTEST(opened, "opened");
        QTEST(plan.nameText, "text");
        QTEST(plan.errorText, "error");
        QTEST(plan.beeps, "beeps");
        QTEST(plan.pairComplete, "pairComplete");
        // With a new A the plan must carry the name of that item; without one it must return the
        // name it was given, not an empty one.
        if (plan.fileA >= 0)
            QCOMPARE(plan.nameA, dropped[size_t(plan.fileA)].name);
        else
            QCOMPARE(plan.nameA, nameA);
        if (plan.fileB >= 0)
            QCOMPARE(plan.nameB, dropped[size_t(plan.fileB)].name);
    }
};

// The planners work on plain values, so no application object is created.
QTEST_APPLESS_MAIN(TestPlanners)
#include "tst_planners.moc"
