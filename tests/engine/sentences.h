// Fixed sentences of the engine fixtures.
#pragma once

#include <QStringList>

namespace Sentences {

inline QStringList mandarin()
{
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

inline QStringList english()
{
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

inline QList<QStringList> englishSplit()
{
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

} // namespace Sentences
