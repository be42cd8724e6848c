/*
 * Swaps the label's whole style sheet on press, release, enter and leave, and reports a click on
 * release. The effect flag gates the styles only, so a label with the effect off keeps its owner's
 * style and still emits signal_click.
 */
#include "widgets/clicklabel.h"

namespace {
const char *const kPressStyle =
    "QLabel{background-color:rgb(71, 180, 249);color: rgb(120, 120, 120);font-family: 'Microsoft YaHei'; font-size: 10pt;}";
const char *const kNormalStyle =
    "QLabel{background-color:rgb(255,255,255);color: rgb(120, 120, 120);font-family: 'Microsoft YaHei';font-size: 10pt;}";
const char *const kHoverStyle =
    "QLabel{background-color:rgb(20, 150, 200);color: rgb(120, 120, 120);font-family: 'Microsoft YaHei';font-size: 10pt;}";
} // namespace

ClickLabel::ClickLabel(QWidget *parent) : QLabel(parent) {}

void ClickLabel::mousePressEvent(QMouseEvent *)
{
    if (m_bHoverEffect)
        setStyleSheet(QString::fromLatin1(kPressStyle));
}

void ClickLabel::mouseReleaseEvent(QMouseEvent *)
{
    // The normal colour stays after a release, even under the pointer, until the next enter event.
    if (m_bHoverEffect)
        setStyleSheet(QString::fromLatin1(kNormalStyle));
    emit signal_click();
}

void ClickLabel::enterEvent(QEvent *)
{
    if (m_bHoverEffect)
        setStyleSheet(QString::fromLatin1(kHoverStyle));
}

void ClickLabel::leaveEvent(QEvent *)
{
    if (m_bHoverEffect)
        setStyleSheet(QString::fromLatin1(kNormalStyle));
}
