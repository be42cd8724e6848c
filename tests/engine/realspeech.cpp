#include "realspeech.h"

#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

namespace {

const int kRate = 16000;
const char *kSounds = "/usr/share/asterisk/sounds/";
const char *kDocs = "/usr/share/doc/asterisk-core-sounds-";

// The speaker's folder of each language's g722 package.
QString VoiceFolder(const QString &language)
{
    static const QMap<QString, QString> folders{{"en", "en_US_f_Allison"},
                                                {"es", "es_MX_f_Allison"},
                                                {"fr", "fr_CA_f_June"},
                                                {"it", "it_IT_m_Carlo"}};
    return QString(kSounds) + folders.value(language);
}

// Prompts decoded once per process, whichever case asks first.
std::mutex g_cacheLock;
std::map<QString, std::vector<int16_t>> g_decoded;

// What a prompt's text must be to serve as a transcript line: words only
// (no digits, keys or addresses), not a fragment of a sentence, and of a
// length that a subtitle line has.
bool UsableText(const QString &language, QString &text)
{
    text.remove(QRegularExpression("\\[[^\\]]*\\]|\\([^)]*\\)"));
    text.remove('"');
    text = text.simplified();
    if (text.isEmpty() || text.startsWith("...") || text.endsWith("...") || text.contains(QRegularExpression("[0-9*#@/_<>=]")) ||
        text.contains("www") || text.contains("…")) {
        return false;
    }
    const int words = text.split(' ', Qt::SkipEmptyParts).size();
    if (words < 3 || words > 16) {
        return false;
    }
    if (language != "en") {
        // Some entries of the other languages' lists were left in English.
        static const QRegularExpression english("\\b(the|press|your|you|please|enter|to|and|is|for|of)\\b",
                                                QRegularExpression::CaseInsensitiveOption);
        if (text.contains(english)) {
            return false;
        }
    }
    return true;
}

// The sox effects that turn every prompt into another voice, from
// ZELVO_TEST_VOICE: a comma-separated list of "pitch:CENTS" (a shift of the
// voice that keeps its tempo; it moves the formants too, much like another
// speaker's vocal tract) and "tempo:FACTOR" (a faster or slower speaker at
// the same pitch), applied in that order. Empty when unset. False with
// `error` set for an entry it cannot read.
bool VoiceEffects(QStringList &effects, QString &error)
{
    effects.clear();
    const QString voice = qEnvironmentVariable("ZELVO_TEST_VOICE").trimmed();
    for (const QString &entry : voice.split(',', Qt::SkipEmptyParts)) {
        const QStringList kv = entry.trimmed().split(':');
        bool ok = kv.size() == 2;
        const double value = ok ? kv[1].toDouble(&ok) : 0;
        if (ok && kv[0] == "pitch" && std::abs(value) <= 1200) {
            effects << "pitch" << QString::number(value);
        } else if (ok && kv[0] == "tempo" && value >= 0.5 && value <= 2.0) {
            effects << "tempo" << "-s" << QString::number(value);
        } else {
            error = "ZELVO_TEST_VOICE: cannot read \"" + entry + "\" (pitch:-1200..1200 or tempo:0.5..2, comma-separated)";
            return false;
        }
    }
    return true;
}

// The samples with the voice changed by sox `effects`.
bool ChangeVoice(const QStringList &effects, std::vector<int16_t> &s, QString &error)
{
    const QStringList raw{"-t", "raw", "-r", QString::number(kRate), "-e", "signed", "-b", "16", "-c", "1"};
    QProcess sox;
    sox.start("sox", QStringList{"-V1", "-G"} + raw + QStringList{"-"} + raw + QStringList{"-"} + effects);
    if (!sox.waitForStarted(30000)) {
        error = "cannot run sox (Debian package sox)";
        return false;
    }
    sox.write(reinterpret_cast<const char *>(s.data()), static_cast<qint64>(s.size() * 2));
    sox.closeWriteChannel();
    if (!sox.waitForFinished(60000) || sox.exitCode() != 0) {
        error = "sox " + effects.join(' ') + ": " + QString::fromLocal8Bit(sox.readAllStandardError());
        return false;
    }
    const QByteArray d = sox.readAllStandardOutput();
    s.resize(static_cast<size_t>(d.size()) / 2);
    std::copy(d.constData(), d.constData() + s.size() * 2, reinterpret_cast<char *>(s.data()));
    return !s.empty();
}

void Silence(std::vector<int16_t> &audio, double seconds)
{
    audio.insert(audio.end(), static_cast<size_t>(std::max(0.0, seconds) * kRate), 0);
}

} // namespace

QStringList RealSpeech::languages()
{
    return {"en", "es", "fr", "it"};
}

QStringList RealSpeech::kinds()
{
    return {"long", "aside", "intro", "unspoken", "noise", "run-on", "music"};
}

bool RealSpeech::prompts(const QString &language, std::vector<_Prompt> &out)
{
    out.clear();
    const QString list = QString(kDocs) + language + "/core-sounds-" + language + ".txt.gz";
    QProcess unzip;
    unzip.start("gzip", {"-dc", list});
    if (!unzip.waitForFinished(30000) || unzip.exitCode() != 0) {
        m_error = "cannot read " + list + " (asterisk-core-sounds-" + language + ")";
        return false;
    }
    const QString folder = VoiceFolder(language);
    for (const QString &raw : QString::fromUtf8(unzip.readAllStandardOutput()).split('\n')) {
        const QString line = raw.trimmed();
        const int colon = line.indexOf(':');
        if (line.startsWith(';') || colon <= 0) {
            continue;
        }
        const QString name = line.left(colon).trimmed();
        QString text = line.mid(colon + 1);
        const QString file = folder + "/" + name + ".g722";
        if (name.contains(' ') || !UsableText(language, text) || !QFile::exists(file)) {
            continue;
        }
        out.push_back({file, text});
    }
    if (out.size() < 60) {
        m_error = QString("only %1 usable prompts in %2 (asterisk-core-sounds-%3-g722)")
                      .arg(out.size()).arg(folder, language);
        return false;
    }
    return true;
}

bool RealSpeech::piece(const _Prompt &p, _Piece &out)
{
    std::vector<int16_t> s;
    {
        std::lock_guard<std::mutex> lock(g_cacheLock);
        auto it = g_decoded.find(p.file);
        if (it != g_decoded.end()) {
            s = it->second;
        }
    }
    if (s.empty()) {
        QProcess ffmpeg;
        ffmpeg.start("ffmpeg", {"-nostdin", "-hide_banner", "-loglevel", "error", "-f", "g722", "-i", p.file, "-f",
                                "s16le", "-ac", "1", "-ar", "16000", "-"});
        if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0) {
            m_error = "ffmpeg cannot read " + p.file + ": " + QString::fromLocal8Bit(ffmpeg.readAllStandardError());
            return false;
        }
        const QByteArray d = ffmpeg.readAllStandardOutput();
        s.resize(static_cast<size_t>(d.size()) / 2);
        std::copy(d.constData(), d.constData() + s.size() * 2, reinterpret_cast<char *>(s.data()));
        // Another voice, before the speech is measured: the truth is that
        // of the changed prompt.
        QStringList effects;
        if (!VoiceEffects(effects, m_error) || (!effects.isEmpty() && !ChangeVoice(effects, s, m_error))) {
            return false;
        }
        std::lock_guard<std::mutex> lock(g_cacheLock);
        g_decoded[p.file] = s;
    }
    // The speech: from the first to the last 10 ms frame within 40 dB of
    // the loudest (the prompts are recorded over a near-silent floor).
    const size_t hop = kRate / 100;
    std::vector<double> level;
    for (size_t a = 0; a + hop <= s.size(); a += hop) {
        double e = 0;
        for (size_t i = a; i < a + hop; ++i) {
            e += static_cast<double>(s[i]) * s[i];
        }
        level.push_back(10 * std::log10(e / hop + 1));
    }
    if (level.empty()) {
        m_error = "empty prompt " + p.file;
        return false;
    }
    const double top = *std::max_element(level.begin(), level.end());
    const double on = std::max(30.0, top - 40);
    size_t first = 0, last = level.size();
    while (first < level.size() && level[first] < on) {
        ++first;
    }
    while (last > first && level[last - 1] < on) {
        --last;
    }
    if (first >= last) {
        m_error = "no speech in " + p.file;
        return false;
    }
    // Keep 20 ms of the prompt's own silence around its speech.
    const size_t margin = 2 * hop;
    const size_t a = first * hop > margin ? first * hop - margin : 0;
    const size_t b = std::min(s.size(), last * hop + margin);
    out.samples.assign(s.begin() + static_cast<std::ptrdiff_t>(a), s.begin() + static_cast<std::ptrdiff_t>(b));
    out.speechFirst = first * hop - a;
    out.speechEnd = last * hop - a;
    return true;
}

bool RealSpeech::build(const QString &kind, const QString &language, uint32_t seed, _RealCase &out)
{
    out = _RealCase();
    out.name = kind + "-" + language;
    uint32_t h = 2166136261u; // a seed of its own for each case
    for (const QChar c : out.name) {
        h = (h ^ c.unicode()) * 16777619u;
    }
    SpeechFixture::Random rnd(h ^ seed);

    // The prompts to draw from, shuffled by the seed; each is used once
    // while its pool lasts.
    std::vector<std::vector<_Prompt>> pools;
    for (const QString &l : language == "mixed" ? languages() : QStringList{language}) {
        std::vector<_Prompt> p;
        if (!prompts(l, p)) {
            return false;
        }
        for (size_t i = p.size(); i > 1; --i) {
            std::swap(p[i - 1], p[rnd.next() % i]);
        }
        pools.push_back(std::move(p));
    }
    std::vector<size_t> next(pools.size(), 0);
    // A prompt of at most `longest` seconds of speech, from a pool of the
    // seed's choice. A pool used up is gone over again from its start (a
    // slowed voice leaves fewer prompts short enough for twenty minutes);
    // only a whole round without a prompt that fits fails.
    auto draw = [&](_Piece &piece, QString &text, double longest) {
        const size_t k = rnd.next() % pools.size();
        for (size_t tried = 0; tried < pools[k].size(); ++tried) {
            if (next[k] == pools[k].size()) {
                next[k] = 0;
            }
            const _Prompt &p = pools[k][next[k]++];
            if (!this->piece(p, piece)) {
                return false;
            }
            const double len = static_cast<double>(piece.speechEnd - piece.speechFirst) / kRate;
            if (len >= 0.6 && len <= longest) {
                text = p.text;
                return true;
            }
        }
        m_error = QString("no prompt of %1 with 0.6 to %2 s of speech").arg(language).arg(longest);
        return false;
    };
    auto between = [&](double lo, double hi) { return lo + (hi - lo) * rnd.uniform(); };

    // The layout of each kind: lines of one or more prompts, the pauses
    // between lines and inside them, and what else the recording holds.
    int lineCount = 14;
    int piecesMin = 1, piecesMax = 1;
    double pauseMin = 0.3, pauseMax = 0.9, innerMin = 0.3, innerMax = 0.6;
    double lead = 0.6, tail = 0.8, music = 0, snr = 30;
    bool pink = false;
    QList<int> asidesBefore;    // speech without text before these lines
    QList<int> unspokenBefore;  // never-spoken lines before these (lineCount: at the end)
    double longest = 6.0;
    if (kind == "long") {
        lineCount = 10;
        piecesMin = 2;
        piecesMax = 3;
        pauseMin = 0.4;
        pauseMax = 1.0;
        innerMin = 0.5;
        innerMax = 1.2;
        longest = 4.0;
        snr = 25;
        pink = true;
    } else if (kind == "aside") {
        asidesBefore = {5, 10};
    } else if (kind == "intro") {
        asidesBefore = {0};
    } else if (kind == "unspoken") {
        unspokenBefore = {7, lineCount};
    } else if (kind == "noise") {
        lead = 30;
        tail = 10;
        snr = 20;
        pink = true;
    } else if (kind == "run-on") {
        pauseMin = 0.0;
        pauseMax = 0.12;
        snr = 25;
        pink = true;
    } else if (kind == "music") {
        music = 5;
        snr = 25;
    } else if (kind == "long20") {
        lineCount = 280;
        piecesMin = 1;
        piecesMax = 2;
        pauseMin = 0.2;
        pauseMax = 1.2;
        snr = 25;
        pink = true;
    } else {
        m_error = "no such kind " + kind;
        return false;
    }

    if (music > 0) {
        const std::vector<int16_t> m = SpeechFixture::music(music, h ^ seed, 0.15);
        out.audio.insert(out.audio.end(), m.begin(), m.end());
    }
    Silence(out.audio, lead);
    std::vector<_LineTruth> speech; // every stretch of speech, for the noise's level
    size_t lastSpeechEnd = 0;       // sample after the last speech placed (0: none yet)
    // Places prompts after a pause and returns where their speech lies. A
    // pause is measured from speech to speech; the prompts' own silence
    // counts in it.
    auto place = [&](const std::vector<_Piece> &pieces, double pause) {
        _LineTruth t{-1, -1};
        for (size_t k = 0; k < pieces.size(); ++k) {
            const _Piece &p = pieces[k];
            size_t skip = 0;
            if (lastSpeechEnd > 0) {
                const double gap = k == 0 ? pause : between(innerMin, innerMax);
                out.audio.resize(lastSpeechEnd);
                const size_t want = static_cast<size_t>(std::lround(gap * kRate));
                if (want >= p.speechFirst) {
                    out.audio.insert(out.audio.end(), want - p.speechFirst, 0);
                } else {
                    skip = p.speechFirst - want;
                }
            }
            const size_t at = out.audio.size();
            out.audio.insert(out.audio.end(), p.samples.begin() + static_cast<std::ptrdiff_t>(skip), p.samples.end());
            if (k == 0) {
                t.start_ms = static_cast<int64_t>((at + p.speechFirst - skip) / 16);
            }
            lastSpeechEnd = at + p.speechEnd - skip;
            t.end_ms = static_cast<int64_t>(lastSpeechEnd / 16);
        }
        speech.push_back(t);
        return t;
    };
    auto spokenLine = [&](QStringList &texts, std::vector<_Piece> &pieces) {
        const int count = piecesMin + static_cast<int>(rnd.next() % (piecesMax - piecesMin + 1));
        for (int k = 0; k < count; ++k) {
            _Piece p;
            QString text;
            if (!draw(p, text, longest)) {
                return false;
            }
            pieces.push_back(std::move(p));
            texts << text;
        }
        return true;
    };
    for (int i = 0; i <= lineCount; ++i) {
        for (int u : unspokenBefore) {
            if (u == i) {
                _Piece p;
                QString text;
                if (!draw(p, text, longest)) {
                    return false;
                }
                out.lines << text;
                out.truth.push_back({-1, -1});
            }
        }
        if (asidesBefore.contains(i)) {
            QStringList texts;
            std::vector<_Piece> pieces;
            if (!spokenLine(texts, pieces)) {
                return false;
            }
            out.asides.push_back(place(pieces, between(pauseMin, pauseMax)));
        }
        if (i == lineCount) {
            break;
        }
        QStringList texts;
        std::vector<_Piece> pieces;
        if (!spokenLine(texts, pieces)) {
            return false;
        }
        out.truth.push_back(place(pieces, between(pauseMin, pauseMax)));
        out.lines << texts.join(' ');
    }
    Silence(out.audio, tail);
    SpeechFixture::addNoise(out.audio, speech, snr, h ^ seed, pink);
    return true;
}
