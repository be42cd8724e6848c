// A dimming overlay over a parent widget: it paints a frozen picture of the
// parent under black of alpha 204 and carries whatever its owner lays out on
// it. It stays the parent's top-most child and follows the parent's size
// while it is shown.
#pragma once

#include <QPixmap>
#include <QWidget>

class QLightBoxWidget : public QWidget
{
    Q_OBJECT
public:
    explicit QLightBoxWidget(QWidget *parent, bool bFollowToHeadWidget = false);

    void RefreshSnapshot();
    QPixmap GrabParent();

protected:
    bool eventFilter(QObject *pObject, QEvent *pEvent) override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    bool m_bUpdating = false;
    QPixmap m_parentSnapshot;
};
