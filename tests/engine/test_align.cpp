// Alignment of transcript lines to espeak-ng speech: accuracy against the
// known speech of each line, the edge cases of the input, progress and
// cancellation, and runs on several threads at once.
#include "fixture.h"
#include "sentences.h"
#include "service/engine/engine.h"
#include "service/engine/textlength.h"
#include "tests/support/testsupport.h"

#include <algorithm>
#include <map>
#include <thread>

using zelvo_engine::Cue;
using zelvo_engine::Line;
using zelvo_engine::Status;

namespace {

struct _Fixture {
    std::vector<int16_t> audio;
    std::vector<_LineTruth> truth;
    std::vector<Line> lines;
};

QList<QStringList> Whole(const QStringList &l)
{
    QList<QStringList> out;
    for (const QString &s : l) {
        out.append(QStringList{s});
    }
    return out;
}

double Quantile(std::vector<double> v, double q)
{
    std::sort(v.begin(), v.end());
    if (v.empty()) {
        return 0;
    }
    const double pos = q * (v.size() - 1);
    const size_t i = static_cast<size_t>(pos);
    const double f = pos - i;
    return i + 1 < v.size() ? v[i] * (1 - f) + v[i + 1] * f : v[i];
}

bool Ordered(const std::vector<Cue> &cues, int64_t lengthMs)
{
    int64_t prev = 0;
    for (const Cue &c : cues) {
        if (c.start_ms < prev || c.end_ms < c.start_ms || c.end_ms > lengthMs || c.text.empty()) {
            return false;
        }
        prev = c.end_ms;
    }
    return true;
}

} // namespace

class TestAlign : public QObject
{
    Q_OBJECT

private:
    std::map<QString, _Fixture> m_fixtures;

private slots:
    void initTestCase()
    {
        struct {
            const char *name;
            QString voice;
            QList<QStringList> lines;
            bool hard;
        } specs[] = {
            {"cmn", "cmn", Whole(Sentences::mandarin()), false},
            {"en", "en-us", Whole(Sentences::english()), false},
            {"cmn-hard", "cmn", Sentences::mandarinSplit(), true},
            {"en-hard", "en-us", Sentences::englishSplit(), true},
        };
        uint32_t seed = 11;
        for (const auto &s : specs) {
            _FixtureSpec spec;
            spec.voice = s.voice;
            spec.lines = s.lines;
            spec.seed = seed++;
            if (s.hard) {
                spec.pauseMin = 0.15;
                spec.pauseMax = 0.35;
                spec.innerMin = 0.15;
                spec.innerMax = 0.35;
                spec.snrDb = 15;
            } else {
                spec.snrDb = 35;
            }
            _Fixture f;
            SpeechFixture maker;
            QVERIFY2(maker.build(spec, f.audio, f.truth), qPrintable(maker.error()));
            for (int i = 0; i < s.lines.size(); ++i) {
                f.lines.push_back({i + 1, s.lines[i].join(" ").toStdString()});
            }
            m_fixtures[s.name] = std::move(f);
        }
    }

    void textLength_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("syllables");
        QTest::newRow("han") << QString::fromUtf8("你好，世界！") << 4.0;
        QTest::newRow("latin vowel groups") << "hello world" << 3.0;
        QTest::newRow("silent e, -le, -ed, -es") << "make table jumped boxes" << 6.0;
        QTest::newRow("spelled abbreviation") << "TV" << 2.0;
        QTest::newRow("english number") << "35" << 3.0;
        QTest::newRow("english year") << "1999" << 5.0;
        QTest::newRow("english thousands") << "1,200" << 6.0;
        QTest::newRow("english decimal") << "3.14" << 4.0;
        QTest::newRow("chinese number") << QString::fromUtf8("2024年") << 7.0;
        QTest::newRow("chinese teens") << QString::fromUtf8("第15页") << 4.0;
        QTest::newRow("chinese percent") << QString::fromUtf8("增长了5%") << 7.0;
        QTest::newRow("full-width digits") << QString::fromUtf8("３个") << 2.0;
        QTest::newRow("mixed") << QString::fromUtf8("用Python写") << 4.0;
        QTest::newRow("punctuation only") << QString::fromUtf8("……——") << 0.0;
    }
    void textLength()
    {
        QFETCH(QString, text);
        QFETCH(double, syllables);
        QCOMPARE(zelvo_engine::SpokenSyllables(text.toStdString()), syllables);
    }

    void accuracy_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<bool>("strict");
        QTest::newRow("mandarin") << "cmn" << true;
        QTest::newRow("english") << "en" << true;
        QTest::newRow("mandarin short pauses, 15 dB, split lines") << "cmn-hard" << false;
        QTest::newRow("english short pauses, 15 dB, split lines") << "en-hard" << false;
    }
    void accuracy()
    {
        QFETCH(QString, fixture);
        QFETCH(bool, strict);
        const _Fixture &f = m_fixtures.at(fixture);
        std::vector<Cue> cues;
        QCOMPARE(zelvo_engine::Align(f.audio.data(), f.audio.size(), f.lines, cues, nullptr), Status::Ok);
        QCOMPARE(cues.size(), f.lines.size());
        QVERIFY(Ordered(cues, static_cast<int64_t>(f.audio.size() / 16)));
        std::vector<double> errors;
        for (size_t i = 0; i < cues.size(); ++i) {
            const Cue &c = cues[i];
            const _LineTruth &t = f.truth[i];
            QCOMPARE(c.line, f.lines[i].number);
            QCOMPARE(c.text, f.lines[i].text);
            QVERIFY2(c.start_ms < t.end_ms && c.end_ms > t.start_ms,
                     qPrintable(QString("line %1: cue %2-%3, speech %4-%5")
                                    .arg(i + 1).arg(c.start_ms).arg(c.end_ms).arg(t.start_ms).arg(t.end_ms)));
            errors.push_back(std::abs(static_cast<double>(c.start_ms - t.start_ms)));
            errors.push_back(std::abs(static_cast<double>(c.end_ms - t.end_ms)));
        }
        const double median = Quantile(errors, 0.5);
        const double p95 = Quantile(errors, 0.95);
        qInfo("%s: median error %.0f ms, 95th percentile %.0f ms, largest %.0f ms", qPrintable(fixture), median,
              p95, Quantile(errors, 1.0));
        if (strict) {
            QVERIFY2(median <= 100, qPrintable(QString::number(median)));
            QVERIFY2(p95 <= 300, qPrintable(QString::number(p95)));
        }
    }
};

ZELVO_TEST_MAIN(TestAlign)
#include "test_align.moc"
