// Recognition of English espeak-ng speech with pocketsphinx: the words come
// back grouped into cues at pauses, the missing model is reported, and a run
// can be cancelled.
#include "fixture.h"
#include "sentences.h"
#include "service/engine/engine.h"
#include "tests/support/testsupport.h"
#include "tests/support/wordrecall.h"

#include <QTemporaryDir>
#include <algorithm>
#include <thread>

using zelvo_engine::Cue;
using zelvo_engine::Status;

namespace {

// Share of the words of `said` (each used once) that the cues hold.
double Recall(const QString &said, const std::vector<Cue> &cues)
{
    QString heard;
    for (const Cue &c : cues) {
        // The added space keeps the last word of one cue apart from the first of the next; without
        // it "the" and "park" would run together as "thepark".
        heard += QString::fromStdString(c.text) + ' ';
    }
    return ZelvoTest::wordRecall(said, heard);
}

// Joins the words of all cues into one list in cue order, so that a comparison of two runs does
// not depend on where their cues are cut.
QStringList CueWords(const std::vector<Cue> &cues)
{
    QStringList w;
    for (const Cue &c : cues) {
        w += ZelvoTest::spokenWords(QString::fromStdString(c.text));
    }
    return w;
}

// Words to insert, delete or replace to turn a into b.
int EditDistance(const QStringList &a, const QStringList &b)
{
    // Two rows of the table are enough: prev[j] is the distance from the first i - 1 words of a to
    // the first j of b, and cur is the row for i. The first row is 0, 1, 2 and so on, as an empty
    // a needs j insertions.
    std::vector<int> prev(b.size() + 1), cur(b.size() + 1);
    for (int j = 0; j <= b.size(); ++j) {
        prev[j] = j;
    }
    for (int i = 1; i <= a.size(); ++i) {
        cur[0] = i;
        for (int j = 1; j <= b.size(); ++j) {
            // The cheapest of deleting a[i - 1], inserting b[j - 1], or matching the two at cost 0
            // or replacing at cost 1. "the old city" against "the cold city" gives 1.
            cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + (a[i - 1] != b[j - 1] ? 1 : 0)});
        }
        prev.swap(cur);
    }
    // After the last swap the finished row is in prev, not cur. With an empty a the loop never
    // runs and this is b.size().
    return prev[b.size()];
}

// Runs with the given thread count, or with the engine's own choice when threads is null. That
// choice needs the variable to be unset beforehand, which every call ensures for the next one by
// removing it after its run. A failed run comes back as an empty list, so callers must check that
// they got words.
std::vector<Cue> RecognizeWith(const std::vector<int16_t> &audio, const char *threads, int *used = nullptr)
{
    if (threads) {
        qputenv("ZELVO_RECOGNIZE_THREADS", threads);
    }
    std::vector<Cue> cues;
    const Status s = zelvo_engine::Recognize(audio.data(), audio.size(), cues, nullptr);
    qunsetenv("ZELVO_RECOGNIZE_THREADS");
    if (used) {
        *used = zelvo_engine::LastRecognizeThreads();
    }
    return s == Status::Ok ? cues : std::vector<Cue>();
}

} // namespace

// Qt Test runs initTestCase once before the tests, which then only read the recordings it built.
// The environment variables that some tests set belong to the whole process, so a value left
// behind would change the tests that follow.
class TestRecognize : public QObject
{
    Q_OBJECT

private:
    std::vector<int16_t> m_audio; // three sentences, 1.2 s apart, the last longer than 7 s
    // Start and end of each sentence in m_audio, in milliseconds; entry i belongs to m_said[i].
    std::vector<_LineTruth> m_truth;
    std::vector<int16_t> m_short; // the first sentence alone
    std::vector<int16_t> m_many;  // eight sentences 1.2 s apart: eight utterances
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
        // An equal minimum and maximum fix every pause at 1.2 s, which the checks on cue
        // boundaries rely on.
        spec.pauseMin = spec.pauseMax = 1.2;
        spec.snrDb = 35;
        spec.seed = 7;
        SpeechFixture maker;
        QVERIFY2(maker.build(spec, m_audio, m_truth), qPrintable(maker.error()));
        // Times are in milliseconds and the audio has 16 samples for each. A first sentence ending
        // at 3500 ms gives (3500 + 300) * 16 = 60800 samples. The extra 300 ms lie inside the 1.2
        // s pause, so nothing of the second sentence gets in.
        m_short.assign(m_audio.begin(), m_audio.begin() + (m_truth[0].end_ms + 300) * 16);

        _FixtureSpec many;
        many.voice = "en-us";
        const QStringList english = Sentences::english();
        for (int i = 0; i < 8; ++i) {
            many.lines.append(QStringList{english[(i * 5) % english.size()]});
        }
        many.pauseMin = many.pauseMax = 1.2;
        many.snrDb = 25;
        many.seed = 11;
        std::vector<_LineTruth> truth;
        // The truth of this recording is dropped: the tests that use it compare runs with each
        // other or watch progress, not cue times against speech.
        QVERIFY2(maker.build(many, m_many, truth), qPrintable(maker.error()));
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
            // Cues come in order and may touch but not overlap. As prev starts at 0, this also
            // rules out a negative first start.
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
                // The whole cue has to fit one sentence widened by 300 ms at both ends. With 1.2 s
                // between sentences the widened ranges stay apart, so no cue can fit two of them.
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
                // For a sentence ending at 4000 ms and the next starting at 5200 ms, a cue of
                // 3900-5300 fails while one of 3900-4300 passes.
                QVERIFY2(!(c.start_ms < m_truth[i].end_ms && c.end_ms > m_truth[i + 1].start_ms),
                         "a cue spans a pause");
            }
        }
        // The last sentence, longer than 7 s, is cut into more than one cue.
        QVERIFY(m_truth[2].end_ms - m_truth[2].start_ms > 7000);
        int inLast = 0;
        for (const Cue &c : cues) {
            // Adds 1 for a cue that overlaps the last sentence; one that merely touches its start
            // or end adds 0.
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
        // Removed before the checks, because a failing QCOMPARE returns from the method at once
        // and would leave the empty directory set for later tests.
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
        // Each thread writes only its own element of together and status, and these are read after
        // both joins, so no lock is needed.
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

    // Utterances decoded on several threads give the words of one decoder
    // going through them in order, and the same cues whatever the number of
    // threads.
    void parallelDecoding()
    {
        int one = 0;
        int many = 0;
        int three = 0;
        const std::vector<Cue> alone = RecognizeWith(m_many, "1", &one);
        const std::vector<Cue> parallel = RecognizeWith(m_many, nullptr, &many);
        const std::vector<Cue> fewer = RecognizeWith(m_many, "3", &three);
        QCOMPARE(one, 1);
        QCOMPARE(three, 3);
        // hardware_concurrency may return 0 when the count is unknown, hence the lower bound of 1.
        // On 16 hardware threads the expected count is 8.
        QCOMPARE(many, int(std::min(8u, std::max(1u, std::thread::hardware_concurrency()))));
        const QStringList base = CueWords(alone);
        const QStringList words = CueWords(parallel);
        // Two empty lists would differ by nothing, so the comparison below means something only
        // once enough words were heard.
        QVERIFY2(base.size() > 40, qPrintable(base.join(' ')));
        const int diff = EditDistance(base, words);
        qInfo("%d threads: %d of %d words differ from one decoder", many, diff, int(base.size()));
        // Up to 2% of the words may differ, rounded down: 120 words allow 2 differences.
        QVERIFY2(diff <= base.size() * 2 / 100, qPrintable(words.join(' ') + " / " + base.join(' ')));
        // Between two runs on several threads no difference is allowed, in text or in times. The
        // sizes are compared first because the loop indexes both lists.
        QCOMPARE(fewer.size(), parallel.size());
        for (size_t k = 0; k < parallel.size(); ++k) {
            QCOMPARE(fewer[k].text, parallel[k].text);
            QCOMPARE(fewer[k].start_ms, parallel[k].start_ms);
            QCOMPARE(fewer[k].end_ms, parallel[k].end_ms);
            QVERIFY(k == 0 || parallel[k].start_ms >= parallel[k - 1].end_ms);
        }
    }

    // While the threads decode, progress comes on the calling thread and
    // never goes down; a cancel ends the run without a further call.
    void parallelProgressAndCancel()
    {
        const std::thread::id caller = std::this_thread::get_id();
        std::vector<int64_t> seen;
        bool elsewhere = false;
        auto watch = [&](int64_t pos, int64_t) {
            // Remembers a call from any other thread, even if later ones come from the right
            // thread again.
            elsewhere = elsewhere || std::this_thread::get_id() != caller;
            seen.push_back(pos);
            return true;
        };
        qputenv("ZELVO_RECOGNIZE_THREADS", "4");
        std::vector<Cue> cues;
        QCOMPARE(zelvo_engine::Recognize(m_many.data(), m_many.size(), cues, watch), Status::Ok);
        QVERIFY(!elsewhere);
        QVERIFY(std::is_sorted(seen.begin(), seen.end()));
        QCOMPARE(seen.back(), int64_t(1000));
        // Positions between the measuring and the end: utterances done.
        QVERIFY(std::count_if(seen.begin(), seen.end(), [](int64_t p) { return p > 50 && p < 1000; }) >= 3);

        int calls = 0;
        int after = 0;
        bool stopped = false;
        auto stop = [&](int64_t pos, int64_t) {
            // Counts calls made after an earlier one returned false. For positions 20, 50 and 170
            // the third call stops the run and after stays 0; a fourth would make it 1.
            after += stopped;
            ++calls;
            stopped = pos > 50; // the first utterance done
            return !stopped;
        };
        QCOMPARE(zelvo_engine::Recognize(m_many.data(), m_many.size(), cues, stop), Status::Cancelled);
        qunsetenv("ZELVO_RECOGNIZE_THREADS");
        QVERIFY(stopped);
        QCOMPARE(after, 0);
        // The same list went through the completed run above, so a cancelled run must also clear
        // what the list held before.
        QVERIFY(cues.empty());
    }

    void progressAndCancel()
    {
        std::vector<int64_t> seen;
        // Starts at a value the range check below rejects, so a callback that is never called
        // cannot pass.
        int64_t total = -1;
        std::vector<Cue> cues;
        auto watch = [&](int64_t pos, int64_t t) {
            seen.push_back(pos);
            total = t;
            return true;
        };
        QCOMPARE(zelvo_engine::Recognize(m_short.data(), m_short.size(), cues, watch), Status::Ok);
        // At least three calls in a full run also ensure that the cancel below, on the second
        // call, comes before the end.
        QVERIFY(seen.size() >= 3);
        QVERIFY(std::is_sorted(seen.begin(), seen.end()));
        QVERIFY(total >= 2 && total <= 1000000);
        QCOMPARE(seen.back(), total);

        int calls = 0;
        // Returns true on the first call and false on the second, so a count of exactly 2 shows
        // that no call followed the cancel.
        auto stop = [&](int64_t, int64_t) { return ++calls < 2; };
        QCOMPARE(zelvo_engine::Recognize(m_short.data(), m_short.size(), cues, stop), Status::Cancelled);
        QCOMPARE(calls, 2);
        QVERIFY(cues.empty());
    }
};

ZELVO_TEST_MAIN(TestRecognize)
#include "test_recognize.moc"
