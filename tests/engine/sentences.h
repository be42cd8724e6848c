// Fixed sentences of the engine fixtures.
#pragma once

#include <QStringList>

namespace Sentences {

// Returns fixed lists of sentences that the alignment tests both have spoken and hand to the
// aligner as the transcript. The Mandarin and English lists hold 20 lines each, with the same
// meaning at the same index, and the split forms cut some of those lines into pieces without
// changing their words. The Czech and Polish lists hold 16 lines each. The tests pick and leave
// out lines by index, so the order and the length of a list matter as much as its words. Each call
// builds a new list, so a caller may change its copy.
inline QStringList mandarin()
{
    // Very short lines such as 好的 and 谢谢 stand between long ones, so the time a line needs varies
    // widely. The fixture of mixed languages reads indexes 0 to 19 directly, so with fewer than 20
    // entries it would run past the end.
    return {
        QString::fromUtf8("今天天气很好"),
        QString::fromUtf8("我们一起去公园散步吧"),
        QString::fromUtf8("好的"),
        QString::fromUtf8("这个问题我们下次课再详细讨论"),
        QString::fromUtf8("请大家打开课本第三十五页"),
        QString::fromUtf8("谢谢"),
        QString::fromUtf8("他每天早上六点起床跑步"),
        QString::fromUtf8("这家餐厅的菜做得非常好吃"),
        QString::fromUtf8("明天会下雨吗"),
        QString::fromUtf8("学习语言最重要的是坚持每天练习和使用"),
        QString::fromUtf8("火车马上就要开了"),
        QString::fromUtf8("你叫什么名字"),
        QString::fromUtf8("图书馆周末也开门"),
        QString::fromUtf8("我觉得这部电影比上一部更有意思"),
        QString::fromUtf8("没问题"),
        QString::fromUtf8("城市的交通越来越方便了"),
        QString::fromUtf8("请把窗户关上"),
        QString::fromUtf8("科学家们正在研究新的能源技术"),
        QString::fromUtf8("下课以后我们去吃饭"),
        QString::fromUtf8("再见"),
    };
}

// Follows mandarin() line by line, which lets a test take index i from either language and use the
// same positions for asides and dropped lines in both.
inline QStringList english()
{
    // The text is ASCII, so plain literals convert unchanged; the lists with other letters go
    // through fromUtf8, which fixes the encoding of the literal.
    return {
        "The weather is lovely today",
        "Let us walk to the park together after lunch",
        "Yes",
        "We will talk about this question in the next lesson",
        "Please open your books at page thirty five",
        "Thank you",
        "He gets up at six every morning to go running",
        "The food in this restaurant is really very good",
        "Will it rain tomorrow",
        "The most important thing in learning a language is daily practice",
        "The train is about to leave",
        "What is your name",
        "The library is open at the weekend too",
        "I think this film is more interesting than the last one",
        "No problem",
        "Getting around the city is easier every year",
        "Please close the window",
        "Scientists are studying new kinds of energy",
        "After class we will go and have dinner",
        "Goodbye",
    };
}

// Lines spoken in two pieces with a pause inside, for the hard fixtures.
inline QList<QStringList> mandarinSplit()
{
    return {
        {QString::fromUtf8("今天天气很好")},
        {QString::fromUtf8("我们一起去公园"), QString::fromUtf8("散步吧")},
        {QString::fromUtf8("好的")},
        {QString::fromUtf8("这个问题"), QString::fromUtf8("我们下次课再详细讨论")},
        {QString::fromUtf8("请大家打开课本第三十五页")},
        {QString::fromUtf8("谢谢")},
        {QString::fromUtf8("他每天早上"), QString::fromUtf8("六点起床跑步")},
        {QString::fromUtf8("这家餐厅的菜做得非常好吃")},
        {QString::fromUtf8("明天会下雨吗")},
        {QString::fromUtf8("学习语言最重要的是"), QString::fromUtf8("坚持每天练习和使用")},
        {QString::fromUtf8("火车马上就要开了")},
        {QString::fromUtf8("你叫什么名字")},
        {QString::fromUtf8("图书馆"), QString::fromUtf8("周末也开门")},
        {QString::fromUtf8("我觉得这部电影比上一部更有意思")},
        {QString::fromUtf8("没问题")},
        {QString::fromUtf8("城市的交通"), QString::fromUtf8("越来越方便了")},
        {QString::fromUtf8("请把窗户关上")},
        {QString::fromUtf8("科学家们正在研究新的能源技术")},
        {QString::fromUtf8("下课以后"), QString::fromUtf8("我们去吃饭")},
        {QString::fromUtf8("再见")},
    };
}

// Cuts the lines at the same indexes as mandarinSplit(). The pieces carry no space or comma at the
// cut, so whoever writes the line as text has to put a separator between them.
inline QList<QStringList> englishSplit()
{
    // A line of one piece is still a list, with a single entry, so callers can treat split and
    // whole lines alike.
    return {
        {"The weather is lovely today"},
        {"Let us walk to the park", "together after lunch"},
        {"Yes"},
        {"We will talk about this question", "in the next lesson"},
        {"Please open your books at page thirty five"},
        {"Thank you"},
        {"He gets up at six", "every morning to go running"},
        {"The food in this restaurant is really very good"},
        {"Will it rain tomorrow"},
        {"The most important thing in learning a language", "is daily practice"},
        {"The train is about to leave"},
        {"What is your name"},
        {"The library", "is open at the weekend too"},
        {"I think this film is more interesting than the last one"},
        {"No problem"},
        {"Getting around the city", "is easier every year"},
        {"Please close the window"},
        {"Scientists are studying new kinds of energy"},
        {"After class", "we will go and have dinner"},
        {"Goodbye"},
    };
}

// Czech and Polish lines: accented vowels, syllabic r and l, abbreviations
// and numbers read in the line's own language.
inline QStringList czech()
{
    // Words such as "vlk", "čtvrt" and "krk" have no vowel letter and yet are a syllable each, so
    // counting vowels alone would give them no length. The numbers stay in digits, so the
    // transcript does not show how long they take to say.
    return {
        QString::fromUtf8("Dnes je krásné počasí"),
        QString::fromUtf8("Vlk běžel přes čtvrt hodiny lesem"),
        QString::fromUtf8("Ano"),
        QString::fromUtf8("O této otázce budeme mluvit v příští hodině"),
        QString::fromUtf8("Otevřete knihy na straně 35"),
        QString::fromUtf8("Děkuji"),
        QString::fromUtf8("Každé ráno vstává v šest a běží do parku"),
        QString::fromUtf8("V roce 1999 navštívil USA a OSN"),
        QString::fromUtf8("Bude zítra pršet"),
        QString::fromUtf8("Nejdůležitější je každodenní cvičení"),
        QString::fromUtf8("Smrt prstů a krk"),
        QString::fromUtf8("Jak se jmenuješ"),
        QString::fromUtf8("Knihovna je otevřená i o víkendu"),
        QString::fromUtf8("Tento film je zajímavější než ten minulý"),
        QString::fromUtf8("Žádný problém"),
        QString::fromUtf8("Zavřete prosím okno"),
    };
}

// Takes the place of czech() for a second Slavic language, where the nasal vowels ą and ę have to
// count as vowels too.
inline QStringList polish()
{
    // "UE" and "NATO" are both written in capitals, though the first is said letter by letter and
    // the second as a word.
    return {
        QString::fromUtf8("Dzisiaj jest piękna pogoda"),
        QString::fromUtf8("Chodźmy razem do parku po obiedzie"),
        QString::fromUtf8("Tak"),
        QString::fromUtf8("O tym pytaniu porozmawiamy na następnej lekcji"),
        QString::fromUtf8("Otwórzcie książki na stronie 35"),
        QString::fromUtf8("Dziękuję"),
        QString::fromUtf8("Codziennie rano wstaje o szóstej żeby pobiegać"),
        QString::fromUtf8("W roku 2024 UE i NATO podpisały umowę"),
        QString::fromUtf8("Czy jutro będzie padać"),
        QString::fromUtf8("Najważniejsza jest codzienna praktyka"),
        QString::fromUtf8("Pociąg zaraz odjeżdża"),
        QString::fromUtf8("Jak masz na imię"),
        QString::fromUtf8("Biblioteka jest otwarta także w weekend"),
        QString::fromUtf8("Ten film jest ciekawszy niż poprzedni"),
        QString::fromUtf8("Żaden problem"),
        QString::fromUtf8("Zamknij proszę okno"),
    };
}

} // namespace Sentences
