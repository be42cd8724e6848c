// Alignment of transcript lines to espeak-ng speech: accuracy against the
// known speech of each line, the edge cases of the input, progress and
// cancellation, and runs on several threads at once.
#include "fixture.h"
#include "sentences.h"
#include "service/engine/cepstra.h"
#include "service/engine/engine.h"
#include "service/engine/placer.h"
#include "service/engine/speechmap.h"
#include "service/engine/textlength.h"
#include "tests/support/testsupport.h"

#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <map>
#include <thread>

using zelvo_engine::Cue;
using zelvo_engine::Line;
using zelvo_engine::Status;

namespace {

// The three vectors meet through the sample clock and the line index: truth[i] is the speech of
// lines[i], and 16 samples of audio make one millisecond. The tests index truth by the position of
// a cue, so an entry added to one list needs its partner in the other.
struct _Fixture {
    std::vector<int16_t> audio;
    std::vector<_LineTruth> truth;
    std::vector<Line> lines;
};

// A recording of the kinds that real speakers give, with its transcript:
// lines of the recording that the transcript leaves out (asides) and
// transcript lines that are never spoken.
struct _Recording {
    // Lines and truth grow together in makeRecordings(), one entry each per transcript line. An
    // aside goes into its own list and leaves no gap in the other two, so a cue's index still
    // finds its truth.
    std::vector<int16_t> audio;
    std::vector<Line> lines;          // the transcript
    std::vector<_LineTruth> truth;    // per transcript line; start -1 where never spoken
    std::vector<_LineTruth> asides;   // speech without text
};

// A fixture line is a list of pieces, with pauses between the pieces. One piece per line gives
// lines without planned pauses inside, and joining a single piece later adds no separator, so the
// transcript text equals the sentence.
QList<QStringList> Whole(const QStringList &l)
{
    QList<QStringList> out;
    for (const QString &s : l) {
        out.append(QStringList{s});
    }
    return out;
}

// A seed of its own for each fixture, whatever the order they are made in.
uint32_t NameSeed(const char *name)
{
    // The hash wraps at 32 bits, which unsigned arithmetic allows. The cast to unsigned char keeps
    // bytes above 127 from being sign-extended on platforms where char is signed, which would give
    // other seeds there. Renaming a fixture changes its seed and with it the pauses and noise.
    uint32_t h = 2166136261u; // FNV-1a
    for (const char *c = name; *c; ++c) {
        h = (h ^ static_cast<unsigned char>(*c)) * 16777619u;
    }
    return h;
}

// The median error of the starts and that of the ends, each on its own: a
// shift of every start (or every end) shows in one of them in full.
const double kSideMedianMs = 100;
// Returns an empty string when both medians are within the limit, and otherwise the message to
// show. If every start were 200 ms late and every end exact, half of the pooled errors would be 0
// and a pooled median could hide the shift; here the starts give 200 and fail a limit of 100.
QString SideMedians(const std::vector<double> &starts, const std::vector<double> &ends, double limit)
{
    const double a = Quantile(starts, 0.5);
    const double b = Quantile(ends, 0.5);
    return a <= limit && b <= limit ? QString() : QString("median error of the starts %1 ms, of the ends %2 ms").arg(a).arg(b);
}

// Cues may touch but not overlap: 0-500 followed by 500-900 passes, a second start of 499 fails. A
// cue of zero length passes, one without text does not. An empty list passes too, so the callers
// compare the number of cues first.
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

// Qt Test runs initTestCase() before any other slot or data function, so the audio is built once
// and the maps are filled when hardRecordings_data() walks them. The tests read the shared
// fixtures through const references; one that changed them would alter the input of those after
// it.
class TestAlign : public QObject
{
    Q_OBJECT

private:
    // Both maps are keyed by the name in the spec tables. The tests look names up with at(), which
    // throws on an unknown name, where operator[] would quietly insert an empty recording.
    std::map<QString, _Fixture> m_fixtures;
    std::map<QString, _Recording> m_recordings;

    // The recordings of hardRecordings().
    void makeRecordings()
    {
        const QStringList en = Sentences::english();
        const QStringList cmn = Sentences::mandarin();
        auto three = [](const QStringList &s, int count) {
            QList<QStringList> out;
            for (int i = 0; i < count; ++i) {
                out << QStringList{s[i % s.size()], s[(i + 5) % s.size()], s[(i + 11) % s.size()]};
            }
            return out;
        };
        // Lines of other content spoken in between (an aside).
        auto withAsides = [](const QStringList &s, const QStringList &asides, const QList<int> &at) {
            QList<QStringList> out;
            for (int i = 0; i < s.size(); ++i) {
                if (at.contains(i)) {
                    out << QStringList{asides[at.indexOf(i) % asides.size()]};
                }
                out << QStringList{s[i]};
            }
            return out;
        };
        const QStringList enAsides{"By the way I almost forgot to tell you about my cousin and his new dog",
                                   "Sorry could somebody at the back please close that door"};
        const QStringList cmnAsides{QString::fromUtf8("顺便说一下我差点忘了告诉你们我表哥养了一条新狗"),
                                    QString::fromUtf8("对不起后面的同学请把那扇门关上")};
        QList<QStringList> enEdges = Whole(en.mid(0, 12));
        enEdges.first() = QStringList{"Well", en[0]};
        enEdges[10] = QStringList{en[9], en[13]};
        enEdges.last() = QStringList{"Goodbye"};
        QList<QStringList> cmnEdges = Whole(cmn.mid(0, 12));
        cmnEdges.first() = QStringList{QString::fromUtf8("好"), cmn[0]};
        cmnEdges[10] = QStringList{cmn[9], cmn[13]};
        cmnEdges.last() = QStringList{QString::fromUtf8("再见")};
        const QStringList enPool{"en-us", "en-us+f3", "en-us+m3", "en-us+f2"};
        const QStringList cmnPool{"cmn", "cmn+f3", "cmn+m3", "cmn+f2"};
        // The rows are filled by position, so a field added or moved here has to be moved in every
        // row. Both index lists count spoken lines with the asides included, not transcript lines.
        struct {
            const char *name;
            QList<QStringList> lines;
            QStringList pool;
            QList<int> asides;                         // spoken lines left out of the transcript
            QList<QPair<int, QString>> unspoken;       // transcript lines never spoken, before line N
            // The first pair bounds the pauses between lines, the second those between the pieces
            // of a line. In the long-line rows the inner range, 0.5 to 1.2, reaches above the
            // outer one, 0.4 to 1.0, so the longest pause near a boundary need not be the
            // boundary.
            double pauseMin, pauseMax, innerMin, innerMax;
            int speedMin, speedMax;
            double music;
            double snr;
            bool pink;
        } specs[] = {
            {"long-lines-en", three(en, 14), enPool, {}, {}, 0.4, 1.0, 0.5, 1.2, 110, 250, 0, 25, false},
            {"long-lines-cmn", three(cmn, 14), cmnPool, {}, {}, 0.4, 1.0, 0.5, 1.2, 110, 250, 0, 25, false},
            {"aside-en", withAsides(en, enAsides, {6, 13}), enPool, {6, 14}, {}, 0.3, 0.8, 0.3, 0.5, 140, 220, 0, 25, false},
            {"aside-cmn", withAsides(cmn, cmnAsides, {6, 13}), cmnPool, {6, 14}, {}, 0.3, 0.8, 0.3, 0.5, 140, 220, 0, 25, false},
            {"edges-en", enEdges, enPool, {}, {}, 0.3, 0.6, 0.6, 1.0, 140, 220, 4.0, 20, true},
            {"edges-cmn", cmnEdges, cmnPool, {}, {}, 0.3, 0.6, 0.6, 1.0, 140, 220, 4.0, 20, true},
            {"unspoken-en", Whole(en), enPool, {},
             {{5, "This line was cut in the edit"}, {12, "Nobody says these words at all"}, {17, "Never heard"}},
             0.3, 0.8, 0.3, 0.5, 140, 220, 0, 25, false},
            {"unspoken-cmn", Whole(cmn), cmnPool, {},
             {{5, QString::fromUtf8("这句话在剪辑时被删掉了")}, {12, QString::fromUtf8("没有人说过这些话")},
              {17, QString::fromUtf8("听不到")}},
             0.3, 0.8, 0.3, 0.5, 140, 220, 0, 25, false},
            {"czech", Whole(Sentences::czech()), {"cs", "cs+f3", "cs+m3"}, {}, {}, 0.3, 0.9, 0.3, 0.5, 130, 220, 0, 25,
             false},
            {"polish", Whole(Sentences::polish()), {"pl", "pl+f3", "pl+m3"}, {}, {}, 0.3, 0.9, 0.3, 0.5, 130, 220, 0,
             25, false},
            {"run-on-bed-en", Whole(en), enPool, {}, {}, 0.0, 0.06, 0.3, 0.5, 150, 200, 0, 20, true},
            {"run-on-bed-cmn", Whole(cmn), cmnPool, {}, {}, 0.0, 0.06, 0.3, 0.5, 150, 200, 0, 20, true},
            {"unsaid-en", Whole(en), enPool, {}, {}, 0.2, 0.5, 0.3, 0.5, 140, 220, 0, 25, false},
        };
        // Words at the end of a line's text that the speaker leaves out (a
        // sentence cut, a note of the transcriber's), after line N.
        const std::map<QString, QList<QPair<int, QString>>> unsaid = {
            {"unsaid-en",
             {{4, "Please call again later if you need any more help with this."},
              {11, "Then press the pound key to go back to the main menu."}}},
        };
        for (const auto &s : specs) {
            _FixtureSpec spec;
            spec.lines = s.lines;
            spec.voicePool = s.pool;
            spec.pitchMin = 25;
            spec.pitchMax = 75;
            spec.pauseMin = s.pauseMin;
            spec.pauseMax = s.pauseMax;
            spec.innerMin = s.innerMin;
            spec.innerMax = s.innerMax;
            spec.speedMin = s.speedMin;
            spec.speedMax = s.speedMax;
            spec.musicLead = s.music;
            spec.snrDb = s.snr;
            spec.pinkNoise = s.pink;
            // With the variable unset its value reads as 0, and a XOR with 0 leaves the seed of
            // the name as it is. A plain run therefore uses the same seeds each time.
            spec.seed = NameSeed(s.name) ^ static_cast<uint32_t>(qEnvironmentVariableIntValue("ZELVO_TEST_SEED"));
            _Recording r;
            // Holds one entry per spoken line, asides included. It is dealt out below to r.truth
            // and r.asides, because the index of a spoken line and that of a transcript line part
            // ways as soon as one side has a line the other lacks.
            std::vector<_LineTruth> truth;
            SpeechFixture maker;
            // On failure the macro returns from this helper only, not from its caller. The failure
            // is still recorded against initTestCase(), which has nothing left to do after this
            // call.
            QVERIFY2(maker.build(spec, r.audio, truth), qPrintable(maker.error()));
            const bool cjk = s.pool.first().startsWith("cmn");
            // Runs one step past the last spoken line so that a never-spoken line can also be
            // placed after it. The break below has to come before anything indexes s.lines or
            // truth with that last value.
            for (int i = 0; i <= s.lines.size(); ++i) {
                for (const auto &u : s.unspoken) {
                    if (u.first == i) {
                        r.lines.push_back({int(r.lines.size()) + 1, u.second.toStdString()});
                        r.truth.push_back({-1, -1});
                    }
                }
                if (i == s.lines.size()) {
                    break;
                }
                // The speech is in the audio but gets no transcript line and no number. Its truth
                // is kept so that hardRecordings() can measure how much of it the cues take.
                if (s.asides.contains(i)) {
                    r.asides.push_back(truth[i]);
                    continue;
                }
                QString text = s.lines[i].join(cjk ? QString::fromUtf8("，") : ", ");
                const auto extra = unsaid.find(s.name);
                // The two branches of the conditional have one type, so the result is a temporary
                // list, which the range-for keeps alive for the whole loop. A recording without an
                // entry in the map loops over nothing.
                for (const auto &u : extra == unsaid.end() ? QList<QPair<int, QString>>() : extra->second) {
                    if (u.first == i) {
                        // Only the text grows; the truth pushed below still ends with the words
                        // that were spoken. A cue stretched to make room for the added words is
                        // therefore counted as late at its end.
                        text += " " + u.second;
                    }
                }
                r.lines.push_back({int(r.lines.size()) + 1, text.toStdString()});
                r.truth.push_back(truth[i]);
            }
            m_recordings[s.name] = std::move(r);
        }
    }

#ifdef ZELVO_TEST_NO_VOICES
    // A member rather than a local in initTestCase(), because the directory is deleted with the
    // object and the environment variable has to name an existing folder through all the tests.
    QTemporaryDir m_noVoices; // a voice folder without voices
#endif

private slots:
    void initTestCase()
    {
#ifdef ZELVO_TEST_NO_VOICES
        // Before the first alignment: the synthesiser decides once.
        QVERIFY(m_noVoices.isValid());
        qputenv("ZELVO_ESPEAK_DATA_DIR", m_noVoices.path().toUtf8());
#endif
        // Mandarin and English lines in a fixed irregular order, each of two
        // sentences with a pause between them: the lengths of the two
        // languages differ, and pauses inside lines look like those between.
        QList<QStringList> mixed;
        QStringList mixedVoices;
        // This seed does not take in ZELVO_TEST_SEED, so the variable changes pauses and noise but
        // not which lines are in which language.
        SpeechFixture::Random pick(3);
        for (int i = 0; i < 20; ++i) {
            const bool cmn = pick.uniform() < 0.5;
            const QStringList &from = cmn ? Sentences::mandarin() : Sentences::english();
            mixed << QStringList{from[i], from[(i + 7) % from.size()]};
            mixedVoices << (cmn ? "cmn" : "en-us");
        }
        // The name does more than label a row. It gives the seed, and the endings "pink", "drift"
        // and "run-on" switch options on in the loop below, so renaming a row can change what it
        // tests.
        struct {
            const char *name;
            QString voice;
            QList<QStringList> lines;
            bool hard;
            int speedMin;
            int speedMax;
            QStringList voices;
        } specs[] = {
            {"cmn", "cmn", Whole(Sentences::mandarin()), false, 0, 0, {}},
            {"en", "en-us", Whole(Sentences::english()), false, 0, 0, {}},
            {"cmn-hard", "cmn", Sentences::mandarinSplit(), true, 0, 0, {}},
            {"en-hard", "en-us", Sentences::englishSplit(), true, 0, 0, {}},
            {"cmn-speeds", "cmn", Whole(Sentences::mandarin()), false, 120, 230, {}},
            {"en-speeds", "en-us", Whole(Sentences::english()), false, 120, 230, {}},
            {"mixed", "", mixed, false, 0, 0, mixedVoices},
            {"cmn-hard-pink", "cmn", Sentences::mandarinSplit(), true, 0, 0, {}},
            {"cmn-hard-speeds", "cmn", Sentences::mandarinSplit(), true, 150, 200, {}},
            {"en-hard-speeds", "en-us", Sentences::englishSplit(), true, 150, 200, {}},
            {"en-hard-pink", "en-us", Sentences::englishSplit(), true, 0, 0, {}},
            {"cmn-drift", "cmn", Sentences::mandarinSplit() + Sentences::mandarinSplit(), true, 130, 220, {}},
            {"en-drift", "en-us", Sentences::englishSplit() + Sentences::englishSplit(), true, 130, 220, {}},
            {"cmn-run-on", "cmn", Whole(Sentences::mandarin()), true, 0, 0, {}},
            {"en-run-on", "en-us", Whole(Sentences::english()), true, 0, 0, {}},
        };
        for (const auto &s : specs) {
            _FixtureSpec spec;
            spec.voice = s.voice;
            spec.lines = s.lines;
            // ZELVO_TEST_SEED varies every fixture at once, to try the
            // engine on other pauses and noise than the fixed ones.
            spec.seed = NameSeed(s.name) ^ static_cast<uint32_t>(qEnvironmentVariableIntValue("ZELVO_TEST_SEED"));
            spec.speedMin = s.speedMin;
            spec.speedMax = s.speedMax;
            spec.lineVoices = s.voices;
            spec.pinkNoise = QByteArray(s.name).endsWith("pink");
            spec.speedDrift = QByteArray(s.name).endsWith("drift");
            // Tested before `hard`, which the run-on rows also set. In the other order they would
            // get the pauses of 0.15 to 0.35 of the hard rows and no longer run on.
            if (QByteArray(s.name).endsWith("run-on")) {
                spec.pauseMin = 0.0;
                spec.pauseMax = 0.06;
                spec.snrDb = 25;
            } else if (s.hard) {
                // The pauses inside a line and those between lines are drawn from the same range,
                // so their length says nothing about which of them ends a line.
                spec.pauseMin = 0.15;
                spec.pauseMax = 0.35;
                spec.innerMin = 0.15;
                spec.innerMax = 0.35;
                spec.snrDb = 15;
            } else {
                // The pauses between lines keep the defaults of the spec. The inner range matters
                // for the "mixed" row alone, as the other rows that come here have one piece per
                // line.
                spec.snrDb = 35;
                spec.innerMin = 0.2;
                spec.innerMax = 0.6;
            }
            _Fixture f;
            SpeechFixture maker;
            QVERIFY2(maker.build(spec, f.audio, f.truth), qPrintable(maker.error()));
            for (int i = 0; i < s.lines.size(); ++i) {
                // Pieces with a pause between them are written as phrases.
                const bool cjk = (i < s.voices.size() ? s.voices[i] : s.voice) == "cmn";
                // The number is the index plus one, which accuracy() expects back in each cue. In
                // the "mixed" row the language, and with it the separator, is chosen line by line
                // from s.voices; the other rows leave that list empty and fall back to s.voice.
                f.lines.push_back({i + 1, s.lines[i].join(cjk ? QString::fromUtf8("，") : ", ").toStdString()});
            }
            m_fixtures[s.name] = std::move(f);
        }
        makeRecordings();
    }

    // The expected counts follow how a reader would say the text, numbers and abbreviations
    // included. They are doubles because some counts for numbers in other languages are not whole.
    void textLength_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("syllables");
        QTest::newRow("han") << QString::fromUtf8("你好，世界！") << 4.0;
        QTest::newRow("latin vowel groups") << "hello world" << 3.0;
        // The counts are 1 + 2 + 1 + 2: the e of "make" and of "jumped" is silent, while "table"
        // and "boxes" keep a second syllable. Counting every vowel letter would give 8.
        QTest::newRow("silent e, -le, -ed, -es") << "make table jumped boxes" << 6.0;
        QTest::newRow("silent e before a suffix") << "lovely careful movement" << 6.0;
        QTest::newRow("spelled abbreviation") << "TV" << 2.0;
        QTest::newRow("english number") << "35" << 3.0;
        // Read in pairs, nineteen ninety-nine, which is 2 + 3. The comma in the next row marks a
        // plain quantity instead: one thousand two hundred, 3 + 3.
        QTest::newRow("english year") << "1999" << 5.0;
        QTest::newRow("english thousands") << "1,200" << 6.0;
        QTest::newRow("english decimal") << "3.14" << 4.0;
        // The number is read in full, 二千零二十四, six syllables, and 年 adds the seventh.
        QTest::newRow("chinese number") << QString::fromUtf8("2024年") << 7.0;
        QTest::newRow("chinese teens") << QString::fromUtf8("第15页") << 4.0;
        // The sign is spoken before the number, 百分之五, so "5%" counts four on top of the three
        // characters ahead of it.
        QTest::newRow("chinese percent") << QString::fromUtf8("增长了5%") << 7.0;
        QTest::newRow("full-width digits") << QString::fromUtf8("３个") << 2.0;
        QTest::newRow("mixed") << QString::fromUtf8("用Python写") << 4.0;
        QTest::newRow("punctuation only") << QString::fromUtf8("……——") << 0.0;
        // Latin lines that are not English.
        QTest::newRow("czech accented vowels") << QString::fromUtf8("běžel přes půl") << 4.0;
        QTest::newRow("polish and hungarian vowels") << QString::fromUtf8("pięć gyűrű") << 3.0;
        QTest::newRow("lithuanian ų") << QString::fromUtf8("vaikų") << 2.0;
        QTest::newRow("only vowel accented") << QString::fromUtf8("stůl měl") << 2.0;
        // An r or l between consonants carries a syllable where no vowel does: 1 + 1 + 1 + 2 + 2.
        // Counting vowels alone would give the first three words nothing.
        QTest::newRow("syllabic r and l") << QString::fromUtf8("vlk čtvrt prst Brno Petr") << 7.0;
        // "v" and "z" lean on the word after them and add nothing, which leaves 2 + 1 + 1 + 1.
        QTest::newRow("prepositions without a vowel") << QString::fromUtf8("v lese už je z nich") << 5.0;
        // The carons come as combining characters after their letters. They must neither hide the
        // vowel nor count as letters of their own, so the word has the one syllable it has in
        // composed form.
        QTest::newRow("decomposed accents") << QString::fromUtf8("ve\u030Cc\u030C") << 1.0;
        // Abbreviations are spelled letter by letter, 3 + 2 + 3, and the single-letter words "a"
        // and "i" add one each.
        QTest::newRow("capitals spelled") << QString::fromUtf8("USA a EU i OSN") << 10.0;
        QTest::newRow("capitals in english") << "the USA and the EU" << 8.0;
        // Capitals alone do not make an abbreviation: when the whole line is in capitals, its
        // words are read as words. Spelled out, this line would count 9.
        QTest::newRow("a line in capitals") << "WE ARE HERE" << 3.0;
        QTest::newRow("czech year") << QString::fromUtf8("v roce 1999 přijel") << 15.0;
        // The three words make 1 + 2 + 1, which leaves 3.5 for the number.
        QTest::newRow("polish number") << QString::fromUtf8("na stronie 35 są") << 7.5;
        QTest::newRow("czech decimal comma") << QString::fromUtf8("číslo 3,14") << 7.5;
        QTest::newRow("vietnamese") << QString::fromUtf8("Việt Nam") << 2.0;
    }
    void textLength()
    {
        QFETCH(QString, text);
        QFETCH(double, syllables);
        // QCOMPARE allows doubles a small relative difference. Against 0 that margin vanishes, so
        // the row with punctuation only needs exactly 0.
        QCOMPARE(zelvo_engine::SpokenSyllables(text.toStdString()), syllables);
    }

    // Every 40 ms of a signal gives one frame of features, however short it
    // is (a one-word line): the frames of the library's first window are not
    // lost.
    void cepstraFrames_data()
    {
        QTest::addColumn<int>("rate");
        QTest::addColumn<double>("seconds");
        QTest::newRow("16 kHz, 0.1 s") << 16000 << 0.1;
        QTest::newRow("16 kHz, 0.3 s") << 16000 << 0.3;
        QTest::newRow("22.05 kHz, 0.32 s") << 22050 << 0.32;
        QTest::newRow("22.05 kHz, 3 s") << 22050 << 3.0;
    }
    void cepstraFrames()
    {
        QFETCH(int, rate);
        QFETCH(double, seconds);
        std::vector<int16_t> tone(static_cast<size_t>(rate * seconds));
        for (size_t i = 0; i < tone.size(); ++i) {
            // The amplitude steps through 8000, 16000 and 24000 every 800 samples, which keeps the
            // level changing and the peak inside the 16-bit range. A fourth step would reach
            // 32000, close to the limit of 32767.
            tone[i] = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 300.0 * i / rate) * (1 + (i / 800) % 3));
        }
        std::vector<float> ceps, level;
        QVERIFY(zelvo_engine::Cepstra::compute(tone.data(), tone.size(), rate, ceps, level));
        // One frame for each full step of 40 ms and one more for what is left. At 16 kHz a step is
        // 640 samples, so 0.1 s, 1600 samples, gives 2 + 1 = 3 frames.
        const size_t frames = tone.size() / static_cast<size_t>(rate * zelvo_engine::Cepstra::kFrameMs / 1000) + 1;
        QCOMPARE(level.size(), frames);
        QCOMPARE(ceps.size(), frames * zelvo_engine::Cepstra::kDims);
        // The last frame is left out because little or no signal may fall to it: 3 s at 22.05 kHz
        // are 66150 samples, exactly 75 steps of 882, and the 76th frame has no samples left over.
        for (size_t f = 0; f + 1 < frames; ++f) {
            QVERIFY(level[f] > 60);
        }
    }

    void accuracy_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<bool>("strict");     // median and 95th percentile of the errors held to their limits
        QTest::addColumn<int>("missAllowed"); // cues that may miss their line's speech
        QTest::addColumn<double>("sideMedian"); // bound of the median error of the starts, and of the ends (ms)
#ifdef ZELVO_TEST_NO_VOICES
        const double runOnSides = 500; // by lengths alone, run-on English is placed to about 0.4 s
#else
        const double runOnSides = kSideMedianMs;
#endif
        // The strict rows are those whose spec is not `hard`. The others are held to the median of
        // each side and to the number of cues off their speech, as single boundaries in them may
        // be far out.
        QTest::newRow("mandarin") << "cmn" << true << 0 << kSideMedianMs;
        QTest::newRow("english") << "en" << true << 0 << kSideMedianMs;
        QTest::newRow("mandarin, speaking rate varying by line") << "cmn-speeds" << true << 0 << kSideMedianMs;
        QTest::newRow("english, speaking rate varying by line") << "en-speeds" << true << 0 << kSideMedianMs;
        QTest::newRow("mandarin and english lines") << "mixed" << true << 0 << kSideMedianMs;
        QTest::newRow("mandarin short pauses, 15 dB, split lines") << "cmn-hard" << false << 0 << kSideMedianMs;
        QTest::newRow("english short pauses, 15 dB, split lines") << "en-hard" << false << 0 << kSideMedianMs;
        QTest::newRow("mandarin short pauses, 15 dB pink noise, split lines") << "cmn-hard-pink" << false << 0 << kSideMedianMs;
        QTest::newRow("english short pauses, 15 dB pink noise, split lines") << "en-hard-pink" << false << 0 << kSideMedianMs;
        QTest::newRow("mandarin short pauses, 15 dB, split lines, rate varying") << "cmn-hard-speeds" << false << 0 << kSideMedianMs;
        QTest::newRow("english short pauses, 15 dB, split lines, rate varying") << "en-hard-speeds" << false << 0 << kSideMedianMs;
        QTest::newRow("mandarin short pauses, 15 dB, split lines, rate drifting") << "cmn-drift" << false << 0 << kSideMedianMs;
        QTest::newRow("english short pauses, 15 dB, split lines, rate drifting") << "en-drift" << false << 0 << kSideMedianMs;
        // With pauses of at most 0.06 between lines there is little silence to find a boundary by,
        // so three cues may miss their line altogether. The bound on the side medians still
        // catches a drift of the whole recording.
        QTest::newRow("mandarin run-on") << "cmn-run-on" << false << 3 << kSideMedianMs;
        QTest::newRow("english run-on") << "en-run-on" << false << 3 << runOnSides;
    }
    void accuracy()
    {
        QFETCH(QString, fixture);
        QFETCH(bool, strict);
        QFETCH(int, missAllowed);
        QFETCH(double, sideMedian);
        const _Fixture &f = m_fixtures.at(fixture);
        std::vector<Cue> cues;
        QCOMPARE(zelvo_engine::Align(f.audio.data(), f.audio.size(), f.lines, cues, nullptr), Status::Ok);
        // Has to come before the loops below, which index f.truth and f.lines by cue. A missing
        // cue would otherwise pair each later cue with the wrong line.
        QCOMPARE(cues.size(), f.lines.size());
        QVERIFY(Ordered(cues, static_cast<int64_t>(f.audio.size() / 16)));
#ifdef ZELVO_TEST_NO_VOICES
        QVERIFY(!zelvo_engine::LastAlignTimes().textDriven);
#else
        // Without this check a build that lost its voices could fall back to placing without the
        // text and still pass the easier rows. The value belongs to an alignment already finished,
        // so it is read before another one starts.
        QVERIFY(zelvo_engine::LastAlignTimes().textDriven);
#endif
        if (qEnvironmentVariableIsSet("ZELVO_TEST_DUMP")) {
            for (size_t i = 0; i < cues.size(); ++i) {
                qInfo("%2zu cue %6lld-%6lld speech %6lld-%6lld  %s", i + 1, (long long)cues[i].start_ms,
                      (long long)cues[i].end_ms, (long long)f.truth[i].start_ms, (long long)f.truth[i].end_ms,
                      cues[i].text.c_str());
            }
        }
        std::vector<double> errors, starts, ends;
        QStringList missed; // cues that do not overlap their line's speech
        for (size_t i = 0; i < cues.size(); ++i) {
            const Cue &c = cues[i];
            const _LineTruth &t = f.truth[i];
            QCOMPARE(c.line, f.lines[i].number);
            QCOMPARE(c.text, f.lines[i].text);
            // Both comparisons are strict, so a cue that merely touches its speech is a miss: one
            // that ends at 2000 does not cover speech that starts at 2000.
            if (!(c.start_ms < t.end_ms && c.end_ms > t.start_ms)) {
                missed << QString("line %1: cue %2-%3, speech %4-%5")
                              .arg(i + 1).arg(c.start_ms).arg(c.end_ms).arg(t.start_ms).arg(t.end_ms);
            }
            starts.push_back(std::abs(static_cast<double>(c.start_ms - t.start_ms)));
            ends.push_back(std::abs(static_cast<double>(c.end_ms - t.end_ms)));
            // Two values per cue go into the pooled list. Twenty cues give forty errors, so a
            // limit on the 95th percentile lets about two boundaries lie beyond it.
            errors.push_back(starts.back());
            errors.push_back(ends.back());
        }
        const double median = Quantile(errors, 0.5);
        const double p95 = Quantile(errors, 0.95);
        // Printed ahead of the checks, since a failed check returns at once and the figures would
        // be missing from just the runs where they are wanted.
        qInfo("%s: median error %.0f ms, 95th percentile %.0f ms, largest %.0f ms, %d of %d cues off their speech%s",
              qPrintable(fixture), median, p95, Quantile(errors, 1.0), int(missed.size()), int(cues.size()),
              zelvo_engine::LastAlignTimes().textDriven ? "" : " (without the text)");
        QVERIFY2(missed.size() <= missAllowed, qPrintable(missed.join("; ")));
        const QString sides = SideMedians(starts, ends, sideMedian);
        QVERIFY2(sides.isEmpty(), qPrintable(sides));
        if (strict) {
            QVERIFY2(median <= 100, qPrintable(QString::number(median)));
            QVERIFY2(p95 <= 300, qPrintable(QString::number(p95)));
        }
    }
    // Recordings of the kinds where placing by lengths and pauses alone goes
    // wrong: long lines with clear pauses inside, speech without text in the
    // middle, spoken phrases and music at the edges, transcript lines that
    // are never spoken, Czech and Polish lines, and lines that run on
    // without pauses over a noise bed. Every cue of spoken text stays within
    // 0.5 s of its line's speech and overlaps it; speech without text stays
    // without a cue; a never-spoken line gets a cue in the pause between
    // its neighbours.
    void hardRecordings_data()
    {
        QTest::addColumn<QString>("recording");
        // The rows come from the map, in the order of their names, so a recording added in
        // makeRecordings() is tested without a change here.
        for (const auto &r : m_recordings) {
            QTest::newRow(qPrintable(r.first)) << r.first;
        }
    }
    void hardRecordings()
    {
#ifdef ZELVO_TEST_NO_VOICES
        QSKIP("these need the synthesiser's voices");
#endif
        QFETCH(QString, recording);
        const _Recording &r = m_recordings.at(recording);
        std::vector<Cue> cues;
        QCOMPARE(zelvo_engine::Align(r.audio.data(), r.audio.size(), r.lines, cues, nullptr), Status::Ok);
        QCOMPARE(cues.size(), r.lines.size());
        QVERIFY(Ordered(cues, static_cast<int64_t>(r.audio.size() / 16)));
        if (qEnvironmentVariableIsSet("ZELVO_TEST_DUMP")) {
            for (size_t i = 0; i < cues.size(); ++i) {
                qInfo("%2zu cue %6lld-%6lld speech %6lld-%6lld  %s", i + 1, (long long)cues[i].start_ms,
                      (long long)cues[i].end_ms, (long long)r.truth[i].start_ms, (long long)r.truth[i].end_ms,
                      cues[i].text.c_str());
            }
        }
        // The cut at 0 matters for the sums over asides below. A cue 300 ms away from an aside
        // would otherwise count as -300 and cancel speech that another cue takes.
        auto overlap = [](const Cue &c, const _LineTruth &t) {
            return std::max<int64_t>(0, std::min(c.end_ms, t.end_ms) - std::max(c.start_ms, t.start_ms));
        };
        std::vector<double> errors, starts, ends;
        QStringList faults;
        // Kept with its sign, unlike the errors below: ends that are now early, now late average
        // out near 0, while a lean to one side shows. It is reported but not checked.
        double endShift = 0; // mean of cue end minus speech end
        int spoken = 0;
        for (size_t i = 0; i < cues.size(); ++i) {
            const Cue &c = cues[i];
            const _LineTruth &t = r.truth[i];
            if (t.start_ms >= 0) {
                endShift += static_cast<double>(c.end_ms - t.end_ms);
                ++spoken;
            }
            if (t.start_ms < 0) {
                // Never spoken: a cue that takes no line's speech.
                for (size_t k = 0; k < r.truth.size(); ++k) {
                    // Compared with all spoken lines, not only the two neighbours, as a misplaced
                    // cue can land anywhere. Up to 100 ms is let through, so a cue may graze the
                    // speech at the edge of its pause.
                    if (r.truth[k].start_ms >= 0 && overlap(c, r.truth[k]) > 100) {
                        faults << QString("unspoken line %1 takes the speech of line %2").arg(i + 1).arg(k + 1);
                    }
                }
                // The -1 is a mark and not a time. An error measured from it would be about as
                // large as the cue's position in the recording and would spoil the quantiles.
                continue;
            }
            const double e0 = std::abs(static_cast<double>(c.start_ms - t.start_ms));
            const double e1 = std::abs(static_cast<double>(c.end_ms - t.end_ms));
            errors.push_back(e0);
            errors.push_back(e1);
            starts.push_back(e0);
            ends.push_back(e1);
            // Overlap is asked for besides the two limits because a short line can meet both and
            // still be missed: speech at 1000-1300 with a cue at 1350-1700 is off by 350 and 400
            // ms, yet they share nothing.
            if (overlap(c, t) <= 0 || e0 > 500 || e1 > 500) {
                faults << QString("line %1: cue %2-%3, speech %4-%5")
                              .arg(i + 1).arg(c.start_ms).arg(c.end_ms).arg(t.start_ms).arg(t.end_ms);
            }
        }
        for (const _LineTruth &a : r.asides) {
            int64_t taken = 0;
            for (const Cue &c : cues) {
                // Summed over all the cues, so two that take 200 ms each from either end of an
                // aside fail together though neither would alone. Ordered() has shown that the
                // cues do not overlap, so no moment is counted twice.
                taken += overlap(c, a);
            }
            if (taken > 300) {
                faults << QString("speech without text %1-%2: %3 ms in cues").arg(a.start_ms).arg(a.end_ms).arg(taken);
            }
        }
        qInfo("%s: median error %.0f ms, 95th percentile %.0f ms, largest %.0f ms, ends %+.0f ms on average, %d faults%s",
              qPrintable(recording), Quantile(errors, 0.5), Quantile(errors, 0.95), Quantile(errors, 1.0),
              endShift / std::max(1, spoken), int(faults.size()),
              zelvo_engine::LastAlignTimes().textDriven ? "" : " (without the text)");
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join("; ")));
        const QString sides = SideMedians(starts, ends, kSideMedianMs);
        QVERIFY2(sides.isEmpty(), qPrintable(sides));
    }

    // Speech that runs on for many seconds without falling to the noise
    // (lines of a voiced sound, each fading out to a level still well above
    // the noise bed, the next one starting at once), between a second of
    // pink noise on either side. The noise floor under it stays that of the
    // pauses instead of rising to the quietest speech, so the fading ends
    // of the lines stay speech.
    void noiseFloorWithoutPauses()
    {
        const int rate = 16000;
        // One second of zeros, to be filled by the noise added further down. It has to stay free
        // of speech, since the reference level and the floor of the pause are read from it.
        std::vector<int16_t> audio(rate, 0);
        std::vector<_LineTruth> truth;
        std::vector<std::pair<size_t, size_t>> tails; // samples
        SpeechFixture::Random rnd(11);
        const double peak = 6000;
        const double tailLow = -16; // dB under the peak where a line's fade ends
        for (int l = 0; l < 8; ++l) {
            const double f0 = 110 + 100 * rnd.uniform();
            const size_t body = static_cast<size_t>(rate * (1.2 + 0.8 * rnd.uniform()));
            const size_t tail = static_cast<size_t>(rate * 0.3);
            const size_t start = audio.size();
            auto syllables = [](double t) { return -5.0 + 5.0 * std::cos(2 * M_PI * 4.5 * t); }; // 0 .. -10 dB
            // The fade starts from the level the last syllable has reached and falls in a straight
            // line in dB, so there is no jump where body and tail meet. From -4 dB it passes -10
            // halfway and ends at -16.
            const double bodyEnd = syllables(static_cast<double>(body) / rate);
            for (size_t n = 0; n < body + tail; ++n) {
                const double t = static_cast<double>(n) / rate;
                const double db = n < body ? syllables(t)
                                           : bodyEnd + (tailLow - bodyEnd) * static_cast<double>(n - body) / tail;
                double v = 0;
                for (int h = 1; h <= 8; ++h) {
                    v += std::sin(2 * M_PI * f0 * h * t) / h;
                }
                // The weights 1/h of the eight harmonics add up to about 2.72, so dividing by 2.7
                // keeps samples to roughly 6040 at most, well inside 16 bits.
                audio.push_back(static_cast<int16_t>(std::lround(peak * std::pow(10.0, db / 20) * v / 2.7)));
            }
            truth.push_back({static_cast<int64_t>(start / 16), static_cast<int64_t>(audio.size() / 16)});
            tails.push_back({start + body, start + body + tail});
        }
        audio.insert(audio.end(), rate, 0);
        // Comes after the closing second and the last entry of truth, as the noise has to cover
        // the whole recording and the call is given the speech times.
        SpeechFixture::addNoise(audio, truth, 20, 7, true);

        zelvo_engine::SpeechMap map;
        QVERIFY(map.analyse(audio.data(), audio.size(), nullptr));
        const std::vector<float> &energy = map.energy();
        const std::vector<float> &floor = map.noiseFloor();
        // A frame is 160 samples, 10 ms, so these are the frames from 0.1 to 0.9 s: inside the
        // leading second and clear of both its ends. Their median is the level of the noise by
        // itself.
        std::vector<float> lead(energy.begin() + 10, energy.begin() + 90);
        std::sort(lead.begin(), lead.end());
        const float noise = lead[lead.size() / 2];
        const float leadFloor = floor[50];
        float highest = -1000;
        // Skips four seconds at each end, the pause and the first three seconds of speech beside
        // it. The eight lines last at least 12 s, so with the pauses there are 1400 frames or more
        // and at least 600 are looked at. A much shorter recording would leave the loop empty, and
        // `highest` at -1000 would pass without testing anything.
        for (int f = 400; f < map.frames() - 400; ++f) {
            highest = std::max(highest, floor[f]);
        }
        std::vector<uint8_t> inRun(static_cast<size_t>(map.frames()), 0);
        for (const zelvo_engine::_SpeechRun &r : map.runs()) {
            std::fill(inRun.begin() + r.first, inRun.begin() + r.end, 1);
        }
        int lost = 0; // frames of the fading ends well above the noise, outside speech
        for (const auto &t : tails) {
            for (size_t f = t.first / 160; f < t.second / 160; ++f) {
                // The 6 dB margin leaves out frames where the fade has come close to the noise,
                // for which either answer would be fair. What stands clearly above it has to lie
                // in a run.
                if (energy[f] > noise + 6 && !inRun[f]) {
                    ++lost;
                }
            }
        }
        qInfo("noise %.1f dB, floor in the pause %.1f dB, highest floor under the speech %.1f dB, "
              "%d frames of fading ends outside speech",
              noise, leadFloor, highest, lost);
        QVERIFY2(highest <= leadFloor + 3, qPrintable(QString::number(highest - leadFloor)));
        QCOMPARE(lost, 0);
    }

    // Speech that the transcript leaves out before its first or after its
    // last line (an introduction, closing words) stays without a cue.
    void untranscribedSpeech_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QList<int>>("dropped"); // lines left out of the transcript
        QTest::newRow("mandarin, start") << "cmn" << QList<int>{0, 1, 2};
        QTest::newRow("english, start") << "en" << QList<int>{0, 1, 2};
        QTest::newRow("mandarin, end") << "cmn" << QList<int>{17, 18, 19};
    }
    void untranscribedSpeech()
    {
        QFETCH(QString, fixture);
        QFETCH(QList<int>, dropped);
        const _Fixture &f = m_fixtures.at(fixture);
        std::vector<Line> lines;
        std::vector<_LineTruth> truth;
        for (size_t i = 0; i < f.lines.size(); ++i) {
            if (!dropped.contains(int(i))) {
                // The lines keep their old numbers, so a transcript without its first three begins
                // at number 4. The truth is thinned in step to keep the two lists parallel.
                lines.push_back(f.lines[i]);
                truth.push_back(f.truth[i]);
            }
        }
        std::vector<Cue> cues;
        QCOMPARE(zelvo_engine::Align(f.audio.data(), f.audio.size(), lines, cues, nullptr), Status::Ok);
        QCOMPARE(cues.size(), lines.size());
        QStringList missed;
        for (size_t i = 0; i < cues.size(); ++i) {
            if (!(cues[i].start_ms < truth[i].end_ms && cues[i].end_ms > truth[i].start_ms)) {
                missed << QString("line %1: cue %2-%3, speech %4-%5")
                              .arg(lines[i].number).arg(cues[i].start_ms).arg(cues[i].end_ms)
                              .arg(truth[i].start_ms).arg(truth[i].end_ms);
            }
        }
        QVERIFY2(missed.isEmpty(), qPrintable(missed.join("; ")));
    }

    void linesAndNumbers()
    {
        const _Fixture &f = m_fixtures.at("en");
        // Covers numbers with gaps, an empty line, one of blanks and tabs, and one with blanks and
        // a carriage return round its text. The two without text get no cue, and the others keep
        // their own numbers instead of being counted afresh.
        std::vector<Line> lines = {{3, "The weather is lovely today"}, {5, ""}, {6, " \t "}, {9, "  Let us walk\r"}};
        std::vector<Cue> cues;
        QCOMPARE(zelvo_engine::Align(f.audio.data(), f.audio.size(), lines, cues, nullptr), Status::Ok);
        QCOMPARE(cues.size(), size_t(2));
        QCOMPARE(cues[0].line, 3);
        QCOMPARE(cues[1].line, 9);
        QCOMPARE(cues[1].text, std::string("Let us walk"));
        QVERIFY(Ordered(cues, static_cast<int64_t>(f.audio.size() / 16)));
    }

    // Two lines with a pause between them, each split once at a quiet point
    // inside its speech; the coarse boundary is found 0.2 s off the pause,
    // on one side or the other, with the far edge of the pause beyond the
    // half second a boundary may move: both boundaries still go onto the
    // pause, not onto the quiet point near the coarse one.
    void refineOntoPause_data()
    {
        QTest::addColumn<int>("coarse");
        QTest::newRow("found before the pause") << 179;
        QTest::newRow("found after the pause") << 257;
    }
    void refineOntoPause()
    {
        QFETCH(int, coarse);
        // The pause lies between 200 and 236, the quiet points at 150 and 280. From 179 the far
        // edge of the pause is 57 frames away and from 257 it is 57 as well, both past the reach
        // of 50, while the quiet points are 29 and 23 away and so within reach.
        const std::vector<zelvo_engine::_SpeechPiece> pieces = {
            {0, 150, 0, 0.2f}, {150, 200, 0, 0.2f}, {236, 280, 1, 0.0f}, {280, 400, 1, 0.2f}};
        // Counts the speech frames in a stretch and leaves the pause out. For a coarse boundary of
        // 179 the two lines get 179 and 21 + 44 + 120 = 185; for 257 they get 221 and 143.
        auto speech = [&](int a, int b) {
            double s = 0;
            for (const zelvo_engine::_SpeechPiece &p : pieces) {
                s += std::max(0, std::min(p.end, b) - std::max(p.first, a));
            }
            return s;
        };
        const int reach = 50;
        std::vector<zelvo_engine::_Window> windows;
        for (const auto &c : {std::make_pair(0, coarse), std::make_pair(coarse, 400)}) {
            // Measured from the coarse boundary, so it carries the error of that boundary: the
            // first line really has 200 frames of speech but asks for 179 or 221. The pause has to
            // win against this wrong length.
            const double want = speech(c.first, c.second);
            windows.push_back({c.first - reach, c.first + reach, c.second - reach, c.second + reach, c.first,
                               c.second, want, 0.03 + 2.0 / want});
        }
        const zelvo_engine::Placer placer(pieces);
        std::vector<zelvo_engine::_Span> spans;
        bool cancelled = false;
        QVERIFY(placer.refine(windows, spans, nullptr, cancelled));
        QCOMPARE(spans.size(), size_t(2));
        // A span names its first and last piece, both included. The first line should end with the
        // piece that stops at 200 and the second begin with the one that starts at 236, which puts
        // the pause between them.
        QCOMPARE(pieces[spans[0].last].end, 200);
        QCOMPARE(pieces[spans[1].first].first, 236);
    }

    void nothingToAlign()
    {
        const _Fixture &f = m_fixtures.at("en");
        // Starts with a leftover cue, so finding the list empty afterwards shows that a failed
        // call clears it and does not merely leave it untouched.
        std::vector<Cue> cues = {Cue()};
        QCOMPARE(zelvo_engine::Align(f.audio.data(), f.audio.size(), {}, cues, nullptr), Status::Failed);
        QVERIFY(cues.empty());
        QCOMPARE(zelvo_engine::Align(f.audio.data(), f.audio.size(), {{1, " "}, {2, ""}}, cues, nullptr),
                 Status::Failed);
        QCOMPARE(zelvo_engine::Align(f.audio.data(), 0, f.lines, cues, nullptr), Status::Failed);
        // The length is not zero here, so it is the null pointer that has to be caught, before any
        // sample is read.
        QCOMPARE(zelvo_engine::Align(nullptr, 100, f.lines, cues, nullptr), Status::Failed);
    }

    // Recordings without usable speech still give one ordered cue per line.
    void withoutSpeech_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("lines");
        QTest::newRow("digital silence") << "silence" << 5;
        QTest::newRow("noise only") << "noise" << 5;
        QTest::newRow("more lines than speech") << "short" << 40;
        QTest::newRow("one line, 30 ms of audio") << "tiny" << 1;
    }
    void withoutSpeech()
    {
        QFETCH(QString, kind);
        QFETCH(int, lines);
        std::vector<int16_t> audio;
        if (kind == "silence") {
            audio.assign(160000, 0);
        } else if (kind == "noise") {
            audio.assign(160000, 0);
            SpeechFixture::Random rnd(5);
            for (int16_t &x : audio) {
                x = static_cast<int16_t>(2000 * rnd.gauss());
            }
        } else if (kind == "short") {
            // One word with half a second of silence on each side, for forty lines. There are more
            // lines than stretches of speech to give them, and each still has to get a cue of its
            // own.
            SpeechFixture maker;
            QVERIFY2(maker.speak("en-us", "hello", audio), qPrintable(maker.error()));
            audio.insert(audio.begin(), 8000, 0);
            audio.insert(audio.end(), 8000, 0);
        } else {
            // 480 samples are 30 ms, so the cue has to fit between 0 and 30.
            audio.assign(480, 1000);
        }
        std::vector<Line> in;
        for (int i = 0; i < lines; ++i) {
            in.push_back({i + 1, "line number " + std::to_string(i + 1)});
        }
        std::vector<Cue> cues;
        QCOMPARE(zelvo_engine::Align(audio.data(), audio.size(), in, cues, nullptr), Status::Ok);
        QCOMPARE(cues.size(), size_t(lines));
        QVERIFY(Ordered(cues, static_cast<int64_t>(audio.size() / 16)));
        for (int i = 0; i < lines; ++i) {
            QCOMPARE(cues[i].line, i + 1);
        }
    }

    void progress()
    {
        const _Fixture &f = m_fixtures.at("cmn");
        std::vector<std::pair<int64_t, int64_t>> calls;
        std::vector<Cue> cues;
        // Returning true lets the run go on; cancel() below covers the other answer.
        auto watch = [&](int64_t pos, int64_t total) {
            calls.push_back({pos, total});
            return true;
        };
        QCOMPARE(zelvo_engine::Align(f.audio.data(), f.audio.size(), f.lines, cues, watch), Status::Ok);
        QVERIFY(calls.size() >= 10);
        // The total of the first report is the scale for the whole run. The loop below holds later
        // reports to it, so that a share worked out from position and total cannot jump back.
        const int64_t total = calls.front().second;
        QVERIFY(total >= 2 && total <= 1000000);
        QCOMPARE(calls.front().first, int64_t(0));
        for (size_t i = 0; i < calls.size(); ++i) {
            QCOMPARE(calls[i].second, total);
            QVERIFY(calls[i].first >= 0 && calls[i].first <= total);
            if (i > 0) {
                // Equal positions may follow one another; only a step back fails.
                QVERIFY(calls[i].first >= calls[i - 1].first);
            }
        }
        QCOMPARE(calls.back().first, total);
    }

    void cancel_data()
    {
        QTest::addColumn<int>("stopAt"); // the report that answers false; -1: half of them; -2: the last
        QTest::newRow("first report") << 1;
        QTest::newRow("while measuring") << 2;
        QTest::newRow("while placing") << -1;
        QTest::newRow("last report") << -2;
    }
    void cancel()
    {
        QFETCH(int, stopAt);
        const _Fixture &f = m_fixtures.at("en");
        int all = 0;
        std::vector<Cue> cues;
        // A run that is allowed to finish counts the reports, since their number is not known
        // beforehand. The second run has to report as often for the middle and the last to be hit.
        zelvo_engine::Align(f.audio.data(), f.audio.size(), f.lines, cues, [&](int64_t, int64_t) {
            ++all;
            return true;
        });
        if (stopAt == -1) {
            stopAt = all / 2;
        } else if (stopAt == -2) {
            stopAt = all;
        }
        QVERIFY(stopAt <= all);
        int calls = 0;
        // Answers true stopAt - 1 times and then false, so a value of 1 stops at the first report.
        // The count checked below shows that no report follows the refusal, and even a refusal of
        // the last one has to give Cancelled and no cues.
        const Status s = zelvo_engine::Align(f.audio.data(), f.audio.size(), f.lines, cues,
                                             [&](int64_t, int64_t) { return ++calls < stopAt; });
        QCOMPARE(s, Status::Cancelled);
        QCOMPARE(calls, stopAt);
        QVERIFY(cues.empty());
    }

    // Runs on three threads at once give what they give one at a time.
    void threads()
    {
        const char *names[] = {"cmn", "en", "cmn-hard"};
        std::vector<Cue> alone[3];
        std::vector<Cue> together[3];
        for (int i = 0; i < 3; ++i) {
            const _Fixture &f = m_fixtures.at(names[i]);
            // The results of single runs are made first, on this thread, as the reference for the
            // exact comparison at the end.
            QCOMPARE(zelvo_engine::Align(f.audio.data(), f.audio.size(), f.lines, alone[i], nullptr), Status::Ok);
        }
        Status status[3];
        std::vector<std::thread> workers;
        for (int i = 0; i < 3; ++i) {
            // The index is captured by value, because the loop variable moves on while the thread
            // runs. The rest is captured by reference, which holds because the threads are joined
            // before those variables go out of scope. Each worker writes only its own elements of
            // status and together and reads the fixtures, so no lock is needed.
            workers.emplace_back([&, i] {
                const _Fixture &f = m_fixtures.at(names[i]);
                int64_t last = -1;
                bool down = false;
                status[i] = zelvo_engine::Align(f.audio.data(), f.audio.size(), f.lines, together[i],
                                                [&](int64_t p, int64_t) {
                                                    // A position that falls would mean that the runs
                                                    // share their progress. It is noted here and turned
                                                    // into a failed status afterwards, leaving the
                                                    // checks to the main thread, where a Qt Test macro
                                                    // can return from the test itself.
                                                    down = down || p < last;
                                                    last = p;
                                                    return true;
                                                });
                if (down) {
                    status[i] = Status::Failed;
                }
            });
        }
        for (std::thread &t : workers) {
            // Has to come before status and together are read, and before the vector is destroyed:
            // destroying a thread that is still joinable ends the program.
            t.join();
        }
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(status[i], Status::Ok);
            QCOMPARE(together[i].size(), alone[i].size());
            for (size_t k = 0; k < alone[i].size(); ++k) {
                // Compared to the millisecond without a margin, so any state leaking from one run
                // into another shows even if the cues stay plausible.
                QCOMPARE(together[i][k].start_ms, alone[i][k].start_ms);
                QCOMPARE(together[i][k].end_ms, alone[i][k].end_ms);
            }
        }
    }
};

ZELVO_TEST_MAIN(TestAlign)
#include "test_align.moc"
