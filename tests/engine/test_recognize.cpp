// Recognition of English espeak-ng speech with pocketsphinx: the words come
// back grouped into cues at pauses, the missing model is reported, and a run
// can be cancelled.
#include "fixture.h"
#include "service/engine/engine.h"
#include "tests/support/testsupport.h"

#include <QTemporaryDir>
#include <algorithm>
#include <thread>

using zelvo_engine::Cue;
using zelvo_engine::Status;

namespace {

QStringList Words(const QString &text)
{
    QString t = text.toLower();
    for (QChar &c : t) {
        if (!c.isLetter() && c != '\'') {
            c = ' ';
        }
    }
    return t.split(' ', Qt::SkipEmptyParts);
}

// Share of the words of `said` (in order, each used once) that the cues hold.
double Recall(const QString &said, const std::vector<Cue> &cues)
{
    QStringList heard;
    for (const Cue &c : cues) {
        heard += Words(QString::fromStdString(c.text));
    }
    const QStringList want = Words(said);
    int found = 0;
    for (const QString &w : want) {
        const int i = heard.indexOf(w);
        if (i >= 0) {
            ++found;
            heard.removeAt(i);
        }
    }
    return want.isEmpty() ? 0 : static_cast<double>(found) / want.size();
}

} // namespace

class TestRecognize : public QObject
{
    Q_OBJECT

private:
    std::vector<int16_t> m_audio; // three sentences, 1.2 s apart, the last longer than 7 s
    std::vector<_LineTruth> m_truth;
    std::vector<int16_t> m_short; // the first sentence alone
    QStringList m_said;

private slots:
    void initTestCase()
    {
        m_said = QStringList{"the weather is very nice today and we are going to the park",
                             "please call me tomorrow morning after ten o'clock",
                             "when the long lecture about the history of the old city finally came to an end the "
                             "students walked slowly out of the great hall and into the cold evening air"};
        _FixtureSpec spec;
        spec.voice = "en-us";
        for (const QString &s : m_said) {
            spec.lines.append(QStringList{s});
        }
        spec.pauseMin = spec.pauseMax = 1.2;
        spec.snrDb = 35;
        spec.seed = 7;
        SpeechFixture maker;
        QVERIFY2(maker.build(spec, m_audio, m_truth), qPrintable(maker.error()));
        m_short.assign(m_audio.begin(), m_audio.begin() + (m_truth[0].end_ms + 300) * 16);
    }

    void recognisesMostWords()
    {
        std::vector<Cue> cues;
        QCOMPARE(zelvo_engine::Recognize(m_audio.data(), m_audio.size(), cues, nullptr), Status::Ok);
        QVERIFY(!cues.empty());
        QString all;
        int64_t prev = 0;
        for (const Cue &c : cues) {
            all += QString("[%1-%2] ").arg(c.start_ms).arg(c.end_ms) + QString::fromStdString(c.text) + " | ";
            QCOMPARE(c.line, 0);
            QVERIFY(!c.text.empty());
            QVERIFY(c.start_ms >= prev && c.end_ms >= c.start_ms);
            QVERIFY(c.end_ms - c.start_ms <= 7000);
            prev = c.end_ms;
        }
        QVERIFY2(prev <= static_cast<int64_t>(m_audio.size() / 16), qPrintable(all));
        const double recall = Recall(m_said.join(" "), cues);
        qInfo("heard: %s (%.0f%% of the words)", qPrintable(all), recall * 100);
        QVERIFY2(recall > 0.5, qPrintable(all));
        // Every cue lies on the speech of a sentence, and each sentence
        // starts a cue near its start.
        for (const Cue &c : cues) {
            bool on = false;
            for (const _LineTruth &t : m_truth) {
                on = on || (c.start_ms >= t.start_ms - 300 && c.end_ms <= t.end_ms + 300);
            }
            QVERIFY2(on, qPrintable(all));
        }
        for (const _LineTruth &t : m_truth) {
            bool started = false;
            for (const Cue &c : cues) {
                started = started || std::abs(c.start_ms - t.start_ms) <= 300;
            }
            QVERIFY2(started, qPrintable(all));
        }
        // The 1.2 s pauses between the sentences end cues.
        for (int i = 0; i + 1 < int(m_truth.size()); ++i) {
            for (const Cue &c : cues) {
                QVERIFY2(!(c.start_ms < m_truth[i].end_ms && c.end_ms > m_truth[i + 1].start_ms),
                         "a cue spans a pause");
            }
        }
        // The last sentence, longer than 7 s, is cut into more than one cue.
        QVERIFY(m_truth[2].end_ms - m_truth[2].start_ms > 7000);
        int inLast = 0;
        for (const Cue &c : cues) {
            inLast += c.start_ms < m_truth[2].end_ms && c.end_ms > m_truth[2].start_ms;
        }
        QVERIFY(inLast >= 2);
    }

    void missingModel()
    {
        QTemporaryDir empty;
        qputenv("ZELVO_SPHINX_MODEL_DIR", empty.path().toUtf8());
        std::vector<Cue> cues;
        const Status s = zelvo_engine::Recognize(m_audio.data(), m_audio.size(), cues, nullptr);
        qunsetenv("ZELVO_SPHINX_MODEL_DIR");
        QCOMPARE(s, Status::NoModel);
        QVERIFY(cues.empty());
    }

    // Two runs at once give what one gives alone.
    void threads()
    {
        std::vector<Cue> alone;
        QCOMPARE(zelvo_engine::Recognize(m_short.data(), m_short.size(), alone, nullptr), Status::Ok);
        std::vector<Cue> together[2];
        Status status[2];
        std::thread a([&] { status[0] = zelvo_engine::Recognize(m_short.data(), m_short.size(), together[0], nullptr); });
        std::thread b([&] { status[1] = zelvo_engine::Recognize(m_short.data(), m_short.size(), together[1], nullptr); });
        a.join();
        b.join();
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(status[i], Status::Ok);
            QCOMPARE(together[i].size(), alone.size());
            for (size_t k = 0; k < alone.size(); ++k) {
                QCOMPARE(together[i][k].text, alone[k].text);
                QCOMPARE(together[i][k].start_ms, alone[k].start_ms);
            }
        }
    }

    void progressAndCancel()
    {
        std::vector<int64_t> seen;
        int64_t total = -1;
        std::vector<Cue> cues;
        auto watch = [&](int64_t pos, int64_t t) {
            seen.push_back(pos);
            total = t;
            return true;
        };
        QCOMPARE(zelvo_engine::Recognize(m_short.data(), m_short.size(), cues, watch), Status::Ok);
        QVERIFY(seen.size() >= 3);
        QVERIFY(std::is_sorted(seen.begin(), seen.end()));
        QVERIFY(total >= 2 && total <= 1000000);
        QCOMPARE(seen.back(), total);

        int calls = 0;
        auto stop = [&](int64_t, int64_t) { return ++calls < 2; };
        QCOMPARE(zelvo_engine::Recognize(m_short.data(), m_short.size(), cues, stop), Status::Cancelled);
        QCOMPARE(calls, 2);
        QVERIFY(cues.empty());
    }
};

ZELVO_TEST_MAIN(TestRecognize)
#include "test_recognize.moc"
