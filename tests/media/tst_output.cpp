#include "media/deviceoutput.h"

#include <QTest>

using media::soundServerPlaces;

class TestOutput : public QObject {
    Q_OBJECT

private slots:
    void serverPlaces_data();
    void serverPlaces();
};

void TestOutput::serverPlaces_data() {
    QTest::addColumn<QString>("pulseServer");
    QTest::addColumn<QString>("runtimePath");
    QTest::addColumn<QString>("xdgRuntime");
    QTest::addColumn<QStringList>("sockets");
    QTest::addColumn<bool>("onlySockets");

    const QStringList usual{"/run/user/1000/pulse/native", "/run/pulse/native", "/var/run/pulse/native"};
    QTest::newRow("nothing set") << ""
                                 << ""
                                 << "" << usual << true;
    QTest::newRow("session dirs") << ""
                                  << "/tmp/p"
                                  << "/run/user/1000" << QStringList{"/tmp/p/native"} + usual << true;
    QTest::newRow("unix socket") << "unix:/tmp/x/native"
                                 << "/tmp/p"
                                 << "" << QStringList{"/tmp/x/native"} << true;
    QTest::newRow("bare path") << "/tmp/x/native"
                               << ""
                               << "" << QStringList{"/tmp/x/native"} << true;
    QTest::newRow("machine prefix") << "{abc}unix:/s"
                                    << ""
                                    << "" << QStringList{"/s"} << true;
    QTest::newRow("list with a remote server") << "unix:/s tcp:host:4713"
                                               << ""
                                               << "" << QStringList{"/s"} << false;
    QTest::newRow("remote only") << "otherhost"
                                 << ""
                                 << "" << QStringList{} << false;
}

void TestOutput::serverPlaces() {
    QFETCH(QString, pulseServer);
    QFETCH(QString, runtimePath);
    QFETCH(QString, xdgRuntime);
    QFETCH(QStringList, sockets);
    QFETCH(bool, onlySockets);
    const auto places = soundServerPlaces(pulseServer, runtimePath, xdgRuntime, 1000);
    QCOMPARE(places.sockets, sockets);
    QCOMPARE(places.onlySockets, onlySockets);
}

QTEST_GUILESS_MAIN(TestOutput)
#include "tst_output.moc"
