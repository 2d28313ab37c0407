// Lining A and B up: the measurement of how far one sound's content lags
// the other's, on the table of pairs, without a sound server.
#include "media/alignment.h"
#include "media/lineup.h"
#include "media/movie.h"
#include "pairfixture.h"

#include <QTest>
#include <cmath>

using media::FileMovie;
namespace alignment = media::alignment;

class TestAlignment : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    std::vector<mediatest::PairCase> pairs_;

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        QString why;
        pairs_ = mediatest::makePairs(dir_, &why);
        QVERIFY2(!pairs_.empty(), qPrintable(why));
    }

    // The transform against its definition, and back again.
    void fftIsTheDft() {
        for (const size_t n : {size_t(4), size_t(64), size_t(2048)}) {
            std::vector<float> x(n);
            uint32_t seed = 7;
            for (float& v : x) {
                seed = seed * 1664525u + 1013904223u;
                v = float(int32_t(seed >> 8) % 2000) / 1000.0f - 1.0f;
            }
            const auto spectrum = alignment::realFft(x);
            QCOMPARE(spectrum.size(), n / 2 + 1);
            double worst = 0;
            for (size_t k = 0; k <= n / 2; k += std::max<size_t>(1, n / 64)) {
                double re = 0, im = 0;
                for (size_t i = 0; i < n; ++i) {
                    const double a = -2 * M_PI * double(k * i % n) / double(n);
                    re += x[i] * std::cos(a);
                    im += x[i] * std::sin(a);
                }
                worst = std::max({worst, std::abs(re - spectrum[k].re), std::abs(im - spectrum[k].im)});
            }
            QVERIFY2(worst < 1e-3 * double(n), qPrintable(QString::number(worst)));
            const auto back = alignment::inverseRealFft(spectrum);
            QCOMPARE(back.size(), n);
            for (size_t i = 0; i < n; ++i)
                QVERIFY2(std::abs(back[i] - x[i]) < 1e-4,
                         qPrintable(QString("%1 at %2").arg(back[i]).arg(i)));
        }
    }

    // Every related pair is found at its lag, to the sample, at either
    // output rate, and the later one is the movie that moves; every other
    // pair comes back as it was given.
    void pairs_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("rate");
        for (size_t i = 0; i < pairs_.size(); ++i)
            for (const int rate : {44100, 48000})
                QTest::addRow("%s at %d", pairs_[i].name, rate) << int(i) << rate;
    }
    void pairs() {
        QFETCH(int, row);
        QFETCH(int, rate);
        const mediatest::PairCase& pair = pairs_[size_t(row)];
        QString why;
        const std::shared_ptr<media::Movie> a = FileMovie::open(pair.a, &why);
        QVERIFY2(a, qPrintable(why));
        const std::shared_ptr<media::Movie> b = FileMovie::open(pair.b, &why);
        QVERIFY2(b, qPrintable(why));

        const auto m =
            media::measureLag(static_cast<const FileMovie&>(*a), static_cast<const FileMovie&>(*b), rate);
        const int laterRate = pair.lagSamples < 0 ? a->sampleRate() : b->sampleRate();
        const double expected = double(pair.lagSamples) * rate / laterRate;
        qInfo("%-32s %5d Hz: lag %9.2f (expected %8.2f), peak %.4f, prominence %6.2f, %s", pair.name, rate,
              m.lag, pair.aligned ? expected : 0.0, m.peak, m.prominence,
              !m.measured ? "not measured"
              : m.found   ? "found"
                          : "not found");

        const media::Engine::Pair lined = media::lineUp(a, b, rate);
        if (!pair.aligned || pair.lagSamples == 0) {
            QVERIFY(!m.found || std::abs(m.lag) < 0.5);
            QCOMPARE(lined.a, a);
            QCOMPARE(lined.b, b);
            return;
        }
        QVERIFY(m.found);
        QVERIFY2(std::abs(m.lag - expected) <= 1.0, qPrintable(QString::number(m.lag)));
        const auto& moved = pair.lagSamples > 0 ? lined.b : lined.a;
        const auto& kept = pair.lagSamples > 0 ? lined.a : lined.b;
        QCOMPARE(kept, pair.lagSamples > 0 ? a : b);
        QVERIFY(moved != (pair.lagSamples > 0 ? b : a));
        QVERIFY2(std::abs(moved->startSample() - std::abs(pair.lagSamples)) <= 1,
                 qPrintable(QString::number(moved->startSample())));
        // Its end stays where the file ends.
        const auto& given = pair.lagSamples > 0 ? b : a;
        QCOMPARE(moved->duration(), given->duration() - double(moved->startSample()) / given->sampleRate());
        // Measured again from what was lined up, nothing moves further.
        const media::Engine::Pair again = media::lineUp(lined.a, lined.b, rate);
        QCOMPARE(again.a->startSample(), lined.a->startSample());
        QCOMPARE(again.b->startSample(), lined.b->startSample());
    }
};

QTEST_GUILESS_MAIN(TestAlignment)
#include "tst_alignment.moc"
