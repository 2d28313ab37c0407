/*
 * Tests the self-check at two levels. The first hands made-up picture sizes straight to
 * selfcheck::Judge and compares the report's lines and exit code, with no file or process
 * involved. The second builds a temporary tree from its row, runs a copy of the program there with
 * SONIVARA_SELFCHECK set, and reads the report back from standard output and the media module's
 * complaints from standard error. Qt Test runs both once per row of their _data functions, and a
 * failed check ends that row only. Rows that copy pictures need SONIVARA_SOURCE_DIR in the
 * environment.
 */
#include "app/selfcheck.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Names on disk, used to fill the tree and, by their number, to know how many lines to expect. The
// report uses accessor names instead, so "Pfeil_li 2" here is "Pfeilli2" in a row's missing
// column.
const QStringList kPictureFiles = {"Smily 0.gif", "Smily 1.gif", "Smily 2.gif",  "Smily 3.gif",
                                   "Pfeil_li 2",  "Pfeil_re2",   "Sonivara-Icon"};

// With the variable unset this yields "/resources", and the first QFile::copy from it fails the
// row.
QString sourceResources() {
    return qEnvironmentVariable("SONIVARA_SOURCE_DIR") + QStringLiteral("/resources");
}

} // namespace

class TstSelfCheck : public QObject {
    Q_OBJECT

private slots:
    void judge_data() {
        QTest::addColumn<QList<QSize>>("sizes");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("all loaded") << QList<QSize>{{70, 70}, {36, 16}}
                                    << QStringList{"P0: 70x70", "P1: 36x16", "2 of 2 pictures loaded"} << 0;
        // The empty braces make a default QSize, which is invalid (-1 by -1); that is how a
        // picture that did not load reaches Judge.
        QTest::newRow("one missing") << QList<QSize>{{70, 70}, {}}
                                     << QStringList{"P0: 70x70", "P1: missing", "1 of 2 pictures loaded"}
                                     << 1;
        // Nothing loaded out of nothing asked still counts as failure, so an empty list cannot
        // pass for a good installation.
        QTest::newRow("nothing asked") << QList<QSize>{} << QStringList{"0 of 0 pictures loaded"} << 1;
    }
    void judge() {
        QFETCH(QList<QSize>, sizes);
        std::vector<selfcheck::Picture> pictures;
        // The index becomes the name, P0, P1 and so on, which is what the expected lines are
        // written against.
        for (int i = 0; i < sizes.size(); ++i)
            pictures.push_back({QStringLiteral("P%1").arg(i), sizes[i]});
        const selfcheck::Report report = selfcheck::Judge(pictures);
        QTEST(report.lines, "lines");
        QTEST(report.exitCode, "exitCode");
    }

    // The program copied into a fresh tree: bin/sonivara with its pictures
    // either beside it or in share/sonivara/resources, some of them spoilt,
    // and its media module beside it, in its private library folder, of
    // another build or not there at all.
    void program_data() {
        // Each row must stream its values in the order and types of these columns.
        QTest::addColumn<QString>("folder"); // relative to bin/, empty: no pictures at all
        QTest::addColumn<QStringList>("absent");
        QTest::addColumn<QStringList>("garbled");
        QTest::addColumn<QStringList>("missing"); // accessors the check must report
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("module");    // where from bin/, empty: none
        QTest::addColumn<bool>("staleModule");  // one of another build
        QTest::addColumn<QString>("complaint"); // on standard error, empty: none
        const QString beside = QStringLiteral("sonivara-media.so");
        // The macro is a string literal holding a path relative to bin/, joined to the file name
        // by the compiler.
        const QString installed = QStringLiteral(SONIVARA_MODULE_FROM_BINDIR "/sonivara-media.so");
        QTest::newRow("beside the program")
            << "resources" << QStringList{} << QStringList{} << QStringList{} << 0 << beside << false << "";
        QTest::newRow("installed") << "../share/sonivara/resources" << QStringList{} << QStringList{}
                                   << QStringList{} << 0 << installed << false << "";
        QTest::newRow("no pictures") << "" << QStringList{} << QStringList{}
                                     << QStringList{"Smily0",   "Smily1",   "Smily2",      "Smily3",
                                                    "Pfeilli2", "Pfeilre2", "SonivaraIcon"}
                                     << 1 << beside << false << "";
        // One file left out must cost exactly one picture: the other six still load, but the exit
        // code is already 1.
        QTest::newRow("icon absent") << "../share/sonivara/resources" << QStringList{"Sonivara-Icon"}
                                     << QStringList{} << QStringList{"SonivaraIcon"} << 1 << installed
                                     << false << "";
        // The file is there under its right name, so this row fails in decoding, where the one
        // before fails in finding.
        QTest::newRow("gif not a picture") << "resources" << QStringList{} << QStringList{"Smily 3.gif"}
                                           << QStringList{"Smily3"} << 1 << beside << false << "";
        // Without its engine the program still runs; it says why on
        // standard error, once.
        QTest::newRow("module missing")
            << "resources" << QStringList{} << QStringList{} << QStringList{} << 0 << "" << false
            << "sonivara: the media module is missing (looked for ";
        // The stale module is put in the installed place, so the program does find a file there
        // and has to turn it down by what it is.
        QTest::newRow("module of another build")
            << "resources" << QStringList{} << QStringList{} << QStringList{} << 0 << installed << true
            << "belongs to another build of Sonivara";
    }
    void program() {
        QFETCH(QString, folder);
        QFETCH(QStringList, absent);
        QFETCH(QStringList, garbled);
        QFETCH(QStringList, missing);
        QFETCH(QString, module);
        QFETCH(bool, staleModule);
        QFETCH(QString, complaint);

        // A new tree for each row, removed when the function returns, so no row sees files left by
        // another.
        QTemporaryDir root;
        QVERIFY(root.isValid());
        const QDir bin(root.filePath(QStringLiteral("bin")));
        QVERIFY(QDir().mkpath(bin.path()));
        const QString program = bin.filePath(QStringLiteral("sonivara"));
        QVERIFY(QFile::copy(QStringLiteral(SONIVARA_PROGRAM), program));
        // This replaces the whole permission set: the owner may read and run the copy, and nothing
        // else is granted.
        QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner));
        if (!module.isEmpty()) {
            // The path may climb out of bin/ with "..", so it is resolved as text first; mkpath
            // then creates the folder the copy needs, as QFile::copy makes none.
            const QString to = QDir::cleanPath(bin.filePath(module));
            QVERIFY(QDir().mkpath(QFileInfo(to).path()));
            QVERIFY(
                QFile::copy(staleModule ? QStringLiteral(FAKE_STALE) : QStringLiteral(SONIVARA_MODULE), to));
        }
        if (!folder.isEmpty()) {
            // For the installed layout, root/bin/../share/sonivara/resources becomes
            // root/share/sonivara/resources.
            const QDir pictures(QDir::cleanPath(bin.filePath(folder)));
            QVERIFY(QDir().mkpath(pictures.path()));
            for (const QString& name : kPictureFiles) {
                if (absent.contains(name))
                    continue;
                if (garbled.contains(name)) {
                    // The file closes at the end of this block, which puts its bytes on disk
                    // before the program starts. They begin like a GIF, but no image follows.
                    QFile f(pictures.filePath(name));
                    QVERIFY(f.open(QIODevice::WriteOnly) && f.write("GIF89a but nothing more") > 0);
                } else {
                    QVERIFY(QFile::copy(QDir(sourceResources()).filePath(name), pictures.filePath(name)));
                }
            }
        }

        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("SONIVARA_SELFCHECK"), QStringLiteral("1"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p.setProcessEnvironment(env);
        // Started by its full path, so the copy in the tree runs and looks for its files from
        // there.
        p.start(program, {});
        // A guard against a hang, not a measure of speed.
        if (!p.waitForFinished(60000)) {
            // The second wait lets the killed process end before p is destroyed and the tree
            // removed.
            p.kill();
            p.waitForFinished();
            QFAIL("the self-check did not end");
        }
        // Dropping empty parts removes the piece after the last newline, which would otherwise add
        // one to the line count below.
        const QStringList lines =
            QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        // Checked before the exit code, which means nothing after a crash.
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QTEST(p.exitCode(), "exitCode");
        // Only lines with the program's own prefix count, so messages from Qt or the platform on
        // standard error do not disturb the result.
        QStringList complaints;
        for (const QString& line : QString::fromUtf8(p.readAllStandardError()).split(u'\n'))
            if (line.startsWith(QStringLiteral("sonivara: ")))
                complaints << line;
        if (complaint.isEmpty()) {
            QVERIFY2(complaints.isEmpty(), qPrintable(complaints.join(u'\n')));
        } else {
            // Exactly one, so a complaint repeated for each attempt to use the engine would fail
            // here.
            QCOMPARE(complaints.size(), 1);
            QVERIFY2(complaints[0].contains(complaint), qPrintable(complaints[0]));
            // It names the file it was after.
            QVERIFY2(complaints[0].contains(bin.filePath(QStringLiteral("sonivara-media.so"))) ||
                         complaints[0].contains(QDir::cleanPath(bin.filePath(module))),
                     qPrintable(complaints[0]));
            QVERIFY2(complaints[0].endsWith(QStringLiteral("; no sound file can be opened")),
                     qPrintable(complaints[0]));
        }

        // One line per picture and the summary after them: 8 in all.
        QCOMPARE(lines.size(), kPictureFiles.size() + 1);
        QStringList reportedMissing;
        for (const QString& line : lines.mid(0, kPictureFiles.size()))
            if (line.endsWith(QStringLiteral(": missing")))
                reportedMissing << line.section(u':', 0, 0);
        // Compared as lists, so order matters too: a row must name its missing accessors in the
        // order the program prints them.
        QCOMPARE(reportedMissing, missing);
        // With one picture missing, 7 - 1 gives "6 of 7 pictures loaded".
        QCOMPARE(lines.last(),
                 QStringLiteral("%1 of 7 pictures loaded").arg(kPictureFiles.size() - missing.size()));
    }
};

QTEST_GUILESS_MAIN(TstSelfCheck)
#include "tst_selfcheck.moc"
