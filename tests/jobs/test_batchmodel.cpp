// The batch table model (checked by QAbstractItemModelTester through every
// change the window makes) and the progress delegate's bars.
#include "jobs/progressbardelegate.h"
#include "jobs/tablemodel.h"
#include "tests/support/testsupport.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QPainter>
#include <QStyleOptionViewItem>
#include <QTableView>

namespace {

// The id is made different from the number on purpose of comparison: job 4 has id 40, so a model
// that showed the id in its first column would fail in states().
_BatchJob job(int number, const QString &media, const QString &text, int percent, const QString &status,
              bool started, bool queued)
{
    _BatchJob j;
    j.number = number;
    j.mediaPath = media;
    j.textPath = text;
    j.percent = percent;
    j.status = status;
    j.started = started;
    j.queued = queued;
    j.id = number * 10;
    return j;
}

// The order is that of the model's columns. The tests address them by position, with the
// percentage in column 3 and the status in column 4.
const QStringList kHeaders = {"序号", "媒体文件", "文本文件", "进度", "状态"};

// The share of pixels of `rect` within a few levels of `color`.
double share(const QImage &image, const QRect &rect, QColor color)
{
    // QRect's right() and bottom() are the last pixels inside, so the inclusive loops visit
    // exactly width times height pixels, the divisor below. A level of 192 accepts 187 to 197 in
    // each channel.
    int hits = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (qAbs(c.red() - color.red()) < 6 && qAbs(c.green() - color.green()) < 6
                && qAbs(c.blue() - color.blue()) < 6)
                ++hits;
        }
    }
    return double(hits) / (rect.width() * rect.height());
}

} // namespace

// Each test builds its own model, so they share no state and can run alone or in any order.
class TestBatchModel : public QObject
{
    Q_OBJECT
private slots:
    void contract();
    void states_data();
    void states();
    void onlyDisplayData();
    void bars_data();
    void bars();
    void focusFrame();
};

void TestBatchModel::contract()
{
    TableModel model;
    // Attached while the model is still empty, so it watches the setting of the headers and each
    // later change, and reports a breach of the model's rules as a failure of this test.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.SetHeaders(kHeaders);
    QCOMPARE(model.columnCount(), 5);
    QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QString("媒体文件"));
    QVERIFY(model.headerData(0, Qt::Vertical).isValid()); // the base class's row numbers
    model.AppendRow(job(1, "/m/a.mp4", "", 0, "未开始", false, false));
    model.AppendRow(job(2, "/m/b.mp4", "/m/b.txt", 0, "未开始", false, false));
    model.AppendRow(job(3, "/m/c.mp4", "", 0, "未开始", false, false));
    QCOMPARE(model.rowCount(), 3);
    // A table's cells have no children, so a valid parent must give 0 rows and 0 columns.
    // Otherwise the model would describe a tree.
    QCOMPARE(model.rowCount(model.index(0, 0)), 0);
    QCOMPARE(model.columnCount(model.index(0, 0)), 0);
    model.SetRow(1, job(2, "/m/b.mp4", "/m/b.txt", 40, "正在生成字幕...", true, true));
    // Job 2 moves up from row 1 to row 0 here, which is why its 40 percent is read from row 0
    // below. The two calls after this one use rows past the end and must leave both remaining rows
    // as they are.
    model.RemoveRowAt(0);
    model.RemoveRowAt(7); // no such row
    model.SetRow(9, job(1, "", "", 0, "", false, false));
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.index(0, 3).data().toInt(), 40);
    model.SetRows(BatchJobList());
    QCOMPARE(model.rowCount(), 0);
    model.SetHeaders({"a", "b"});
    QCOMPARE(model.columnCount(), 2);
}

void TestBatchModel::states_data()
{
    QTest::addColumn<int>("percent");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("started");
    QTest::addColumn<bool>("queued");
    // Equal in every field to the row that states() appends first, so this is the case in which
    // setting the row changes nothing.
    QTest::newRow("new") << 0 << "未开始" << false << false;
    QTest::newRow("waiting") << 0 << "等待中..." << false << true;
    // Differs from the first row in the status text alone, which must be enough for a change
    // signal.
    QTest::newRow("paused") << 0 << "已暂停" << false << false;
    QTest::newRow("running") << 37 << "正在生成字幕..." << true << true;
    QTest::newRow("done") << 100 << "字幕已生成" << true << false;
    QTest::newRow("failed") << 12 << "处理失败：剩余时长不足" << true << false;
}

void TestBatchModel::states()
{
    QFETCH(int, percent);
    QFETCH(QString, status);
    QFETCH(bool, started);
    QFETCH(bool, queued);
    TableModel model;
    model.SetHeaders(kHeaders);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.AppendRow(job(4, "/m/d.mkv", "/m/d.txt", 0, "未开始", false, false));
    // Created after AppendRow, so it counts only what SetRow sends.
    QSignalSpy changed(&model, SIGNAL(dataChanged(QModelIndex, QModelIndex, QVector<int>)));
    model.SetRow(0, job(4, "/m/d.mkv", "/m/d.txt", percent, status, started, queued));
    QCOMPARE(changed.count(), status == "未开始" ? 0 : 1);
    if (changed.count()) {
        // The signal spans the row from the first column to the last, even when a single value
        // changed.
        QCOMPARE(changed[0][0].toModelIndex(), model.index(0, 0));
        QCOMPARE(changed[0][1].toModelIndex(), model.index(0, 4));
    }
    QCOMPARE(model.index(0, 0).data(), QVariant(4));
    QCOMPARE(model.index(0, 1).data().toString(), QString("/m/d.mkv"));
    QCOMPARE(model.index(0, 2).data().toString(), QString("/m/d.txt"));
    QCOMPARE(model.index(0, 3).data(), QVariant(percent));
    QCOMPARE(model.index(0, 4).data().toString(), status);
    // Neither flag has a column of its own, so both are read from the stored rows.
    QCOMPARE(model.Rows()[0].started, started);
    QCOMPARE(model.Rows()[0].queued, queued);
}

void TestBatchModel::onlyDisplayData()
{
    TableModel model;
    model.SetHeaders(kHeaders);
    model.AppendRow(job(1, "/m/a.mp4", "", 5, "未开始", false, false));
    // The model must answer these roles with an invalid value, which leaves tooltips, icons,
    // colours and check boxes out and the drawing to the view's defaults.
    for (int role : {int(Qt::EditRole), int(Qt::ToolTipRole), int(Qt::DecorationRole), int(Qt::ForegroundRole),
                     int(Qt::BackgroundRole), int(Qt::CheckStateRole)}) {
        for (int c = 0; c < 5; ++c)
            QVERIFY(!model.index(0, c).data(role).isValid());
    }
    QVERIFY(!model.data(QModelIndex()).isValid());
    // The job was added without a text file, so its column 2 must read as empty.
    QVERIFY(!model.data(model.index(0, 2)).toString().size());
    const Qt::ItemFlags flags = model.flags(model.index(0, 1));
    QVERIFY(flags & Qt::ItemIsSelectable);
    QVERIFY(flags & Qt::ItemIsEnabled);
    QVERIFY(!(flags & Qt::ItemIsEditable));
    QCOMPARE(model.flags(QModelIndex()), Qt::NoItemFlags);
}

void TestBatchModel::bars_data()
{
    QTest::addColumn<int>("percent");
    QTest::newRow("0 %") << 0;
    QTest::newRow("100 %") << 100;
    // The only case in which the two ends of the bar differ: the left quarter is filled, the right
    // one is not.
    QTest::newRow("50 %") << 50;
}

// The bar fills its share of the cell in the chunk colour, the rest in the
// bar's background, with the percentage written across it.
void TestBatchModel::bars()
{
    QFETCH(int, percent);
    TableModel model;
    model.SetHeaders(kHeaders);
    model.AppendRow(job(1, "/m/a.mp4", "", percent, "x", false, false));
    QTableView view;
    view.setModel(&model);
    // setItemDelegate does not take ownership. The view as parent is what deletes the delegate.
    view.setItemDelegate(new ProgressBarDelegate(&view));
    view.setColumnWidth(3, 280);
    view.resize(760, 200);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // The viewport is grabbed and not the whole view, because visualRect() gives viewport
    // coordinates. With the headers in the picture the cell would be looked for in the wrong
    // place.
    const QImage image = view.viewport()->grab().toImage();
    const QRect cell = view.visualRect(model.index(0, 3));
    // Repeats the delegate's insets, 3 pixels at each side and 6 above and below, and has to
    // follow them if they change. A cell 279 wide gives a bar of 273 and quarters of 68, so at 50
    // percent the fill ends near 136, clear of both quarters.
    const QRect bar(cell.left() + 3, cell.top() + 6, cell.width() - 6, cell.height() - 12);
    const QColor chunk(192, 192, 192), back(210, 225, 240);
    // Away from the centred text: the left and right quarters.
    const QRect left(bar.left() + 2, bar.top() + 2, bar.width() / 4, bar.height() - 4);
    const QRect right(bar.right() - bar.width() / 4, bar.top() + 2, bar.width() / 4 - 2, bar.height() - 4);
    QVERIFY2(share(image, left, percent > 0 ? chunk : back) > 0.95, "left end");
    QVERIFY2(share(image, right, percent == 100 ? chunk : back) > 0.95, "right end");
    // The text: dark pixels in the middle, not outside the bar.
    const QRect middle(bar.center().x() - 20, bar.top(), 40, bar.height());
    int dark = 0;
    for (int y = middle.top(); y <= middle.bottom(); ++y)
        for (int x = middle.left(); x <= middle.right(); ++x)
            dark += qGray(image.pixel(x, y)) < 120;
    QVERIFY(dark > 10);
    // Inset of 6 pixels at the top: the cell's own background shows there.
    QVERIFY(share(image, QRect(bar.left(), cell.top() + 1, bar.width(), 3), back) < 0.05);
}

// The progress cell never shows a focus frame; other cells do.
void TestBatchModel::focusFrame()
{
    TableModel model;
    model.SetHeaders(kHeaders);
    model.AppendRow(job(1, "/m/a.mp4", "", 30, "x", false, false));
    QTableView view;
    view.setModel(&model);
    ProgressBarDelegate delegate(&view);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    auto render = [&](int column, bool focus) {
        QImage image(120, 30, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        QStyleOptionViewItem option;
        option.initFrom(view.viewport());
        option.widget = &view;
        option.rect = QRect(0, 0, 120, 30);
        // Assigned outright, not added to, because initFrom() copies the viewport's own focus
        // state. The plain picture could otherwise carry a focus frame too.
        option.state = QStyle::State_Enabled | QStyle::State_Active;
        if (focus)
            option.state |= QStyle::State_HasFocus;
        delegate.paint(&painter, option, model.index(0, column));
        return image;
    };
    QVERIFY(render(3, true) == render(3, false));
    // Gives the check above its worth: it shows that the style in use does draw a focus frame, so
    // equal pictures in column 3 come from the delegate.
    QVERIFY(render(1, true) != render(1, false));
}

ZELVO_TEST_MAIN(TestBatchModel)
#include "test_batchmodel.moc"
