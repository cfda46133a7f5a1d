// The parameter window as a reader works it: the slider and every list and
// box reaching the right windows, the limits of each tab, quiet tab switches
// and reloads, "恢复", named sets, the batch copy, the per-window box, and
// the curve and crop dialogs behind "设置".

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTabBar>
#include <QTest>

#include "app/dialogs/crop_dlg.h"
#include "app/dialogs/curve_dlg.h"
#include "app/dialogs/named_set_dlg.h"
#include "app/dialogs/param_bar.h"
#include "app/frame/main_frame.h"
#include "app/frame/tintora_app.h"
#include "app/view/tintora_doc.h"
#include "app/view/tintora_view.h"
#include "app_fixtures.h"
#include "params/param_block.h"

using namespace tintora;
using namespace tintora::test;

namespace {

// "slot=value" for every change the bar posted, in order.
QStringList Posted(const QSignalSpy& spy)
{
    // Each recorded emission carries the slot and the value as its first two arguments. They are
    // formatted as "slot=value" so a whole sequence can be compared as one list.
    QStringList posted;
    for (const QList<QVariant>& call : spy)
        posted << QStringLiteral("%1=%2").arg(call[0].toInt()).arg(call[1].toInt());
    return posted;
}

// Runs the queued parameter messages the views were posted.
void DeliverPosts()
{
    // Views apply the parameter changes posted to them only when events run. A check of a view's
    // WorkingParams must therefore come after this call.
    QCoreApplication::processEvents();
}

}  // namespace

// Qt Test runs each slot in turn. One main frame and its parameter bar serve every test: they are
// made in initTestCase, and init and cleanup reset them between tests.
class ParamBarTest : public QObject {
    Q_OBJECT

    CMainFrame* frame = nullptr;
    ParamBar* bar = nullptr;
    // The temporary folder holds the page files and is deleted along with the test object.
    QTemporaryDir dir;
    QString folder;

    // Two windows on two pages of one folder; the second is active.
    std::pair<CTintoraProView*, CTintoraProView*> OpenTwo()
    {
        // p1 and p2 are the first two of the three pages in one folder. The window opened last
        // must be the active one. Without both windows the remaining checks mean nothing, so
        // qFatal ends the whole run.
        CTintoraProView* a = TheApp().OpenDocumentFile(QDir(folder).filePath(QStringLiteral("p1.bmp")));
        CTintoraProView* b = TheApp().OpenDocumentFile(QDir(folder).filePath(QStringLiteral("p2.bmp")));
        if (!a || !b || frame->ActiveView() != b)
            qFatal("windows not opened");
        // The changes posted while the windows open are applied here, before any spy starts
        // counting.
        DeliverPosts();
        return {a, b};
    }

    // Looks the button up by its object name and returns null when there is none.
    QPushButton* Button(const char* name) const { return bar->findChild<QPushButton*>(QLatin1String(name)); }

private slots:
    void initTestCase()
    {
        frame = StartMainFrame({1024, 700});
        QVERIFY(frame);
        bar = frame->ParameterBar();
        QVERIFY(bar);
        folder = QDir(dir.path()).filePath(QStringLiteral("pages"));
        QDir().mkpath(folder);
        // Writes p1.bmp to p3.bmp. Gradient's first argument is the page width, as the lone-page
        // test below checks with 64.
        for (int i = 1; i <= 3; ++i)
            WritePage(folder, QStringLiteral("p%1.bmp").arg(i), Gradient(40 + i, 30));
    }

    // ExitInstance runs once, after the last test.
    void cleanupTestCase() { TheApp().ExitInstance(); }

    void init()
    {
        CurrentParams.Reset();
        // SetPerWindow(false) resets the check box, and the global ParamsPerWindow is then also
        // set to 0 directly.
        bar->SetPerWindow(false);
        ParamsPerWindow = 0;
        // Shown first, so that leaving the last test's tab stores the defaults.
        bar->ReloadControls();
        bar->Tabs()->setCurrentIndex(ParamBar::kBrightnessTab);
    }

    void cleanup()
    {
        // An empty runner restores normal dialog handling, so a later test never reaches an
        // earlier test's lambda.
        ParamBar::SetDialogRunner({});
        // Closing every window and delivering the DeferredDelete events destroys the views before
        // the next test opens its own. processEvents then runs whatever those closes posted.
        frame->ClientArea()->closeAllSubWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

    void StartsOnBrightnessWithTheDefaults()
    {
        QCOMPARE(bar->windowTitle(), QStringLiteral("参数："));
        QCOMPARE(bar->Tabs()->count(), 10);
        const QStringList texts{"亮度", "对比度",  "高亮度",  "Gamma校正", "曲线",
                                "缩放", "Jpg质量", "Jp2压缩", "切边",      "其它"};
        for (int i = 0; i < 10; ++i)
            QCOMPARE(bar->Tabs()->tabText(i), texts[i]);
        // The bar opens on tab 0, the brightness tab, with the default 100 on the slider.
        QCOMPARE(bar->ShownTab(), 0);
        QCOMPARE(bar->Slider()->value(), 100);
        QCOMPARE(bar->SliderText(), QStringLiteral("100"));
        QCOMPARE(bar->Slider()->pageStep(), 5);
        QCOMPARE(bar->Slider()->tickInterval(), 10);
        QCOMPARE(bar->ThresholdBox()->minimum(), 170);
        QCOMPARE(bar->ThresholdBox()->maximum(), 255);
        // ResizeType starts at index 1, the "bilinear" entry that the named-set dialog also shows
        // as the default.
        QCOMPARE(bar->List(ParamIndex::ResizeType)->currentIndex(), 1);
        QCOMPARE(bar->List(ParamIndex::GreyScale)->count(), kColourModeCount);
        QCOMPARE(bar->List(ParamIndex::GreyScale)->itemText(7), QStringLiteral("纯黑白"));
        QCOMPARE(bar->List(ParamIndex::Sharpen)->itemText(9), QStringLiteral("09级"));
        QCOMPARE(bar->List(ParamIndex::Blur)->count(), 6);
        QCOMPARE(bar->List(ParamIndex::AutoLevels)->itemText(0), QStringLiteral("（无）"));
        QCOMPARE(bar->List(ParamIndex::Rotate)->itemText(0), QStringLiteral("(无)"));
        QVERIFY(!bar->PerWindowBox()->isChecked());
    }

    // Dragging sends every step; each one is stored and reaches the views.
    void SliderStepsReachTheWindows_data()
    {
        QTest::addColumn<bool>("perWindow");
        QTest::newRow("shared") << false;
        QTest::newRow("per window") << true;
    }
    // Ten setValue calls and one page step give eleven posts, the last one 150 + 5 = 155. In
    // per-window mode the active window b also stores 155 in its WindowParams while a stays at
    // 100. In shared mode a's WorkingParams follows, but its WindowParams keeps 100.
    void SliderStepsReachTheWindows()
    {
        QFETCH(bool, perWindow);
        auto [a, b] = OpenTwo();
        bar->SetPerWindow(perWindow);
        DeliverPosts();
        QSignalSpy spy(bar, &ParamBar::paramPosted);
        for (int v = 141; v <= 150; ++v)
            bar->Slider()->setValue(v);
        bar->Slider()->triggerAction(QAbstractSlider::SliderPageStepAdd);  // a page is 5
        QCOMPARE(spy.count(), 11);
        QCOMPARE(Posted(spy).last(), QStringLiteral("0=155"));
        QCOMPARE(bar->SliderText(), QStringLiteral("155"));
        QCOMPARE(CurrentParams.GetValue(ParamIndex::Brightness), 155);
        DeliverPosts();
        QCOMPARE(b->WorkingParams.GetValue(ParamIndex::Brightness), 155);
        QCOMPARE(b->WindowParams.GetValue(ParamIndex::Brightness), perWindow ? 155 : 100);
        QCOMPARE(a->WorkingParams.GetValue(ParamIndex::Brightness), perWindow ? 100 : 155);
        QCOMPARE(a->WindowParams.GetValue(ParamIndex::Brightness), 100);
    }

    // Each row gives a tab index, the slider's limits on that tab, and whether the threshold box
    // and the resize list are visible there.
    void SliderLimitsFollowTheTab_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<int>("low");
        QTest::addColumn<int>("high");
        QTest::addColumn<bool>("threshold");  // "高亮值:" beside the slider
        QTest::addColumn<bool>("resizeList");
        QTest::newRow("亮度") << 0 << 0 << 200 << false << false;
        QTest::newRow("对比度") << 1 << 0 << 200 << false << false;
        QTest::newRow("高亮度") << 2 << 100 << 200 << true << false;
        QTest::newRow("Gamma") << 3 << 0 << 200 << false << false;
        QTest::newRow("缩放") << 5 << 0 << 200 << false << true;
        QTest::newRow("Jpg质量") << 6 << 0 << 100 << false << false;
        QTest::newRow("Jp2压缩") << 7 << 0 << 100 << false << false;
    }
    void SliderLimitsFollowTheTab()
    {
        QFETCH(int, tab);
        QFETCH(int, low);
        QFETCH(int, high);
        QFETCH(bool, threshold);
        QFETCH(bool, resizeList);
        // The bar is shown so that isVisible reports the real state of the threshold box and the
        // resize list; it is hidden again at the end.
        bar->show();
        bar->Tabs()->setCurrentIndex(tab);
        QCOMPARE(bar->ShownTab(), tab);
        QCOMPARE(bar->UpperArea()->isAncestorOf(bar->Slider()), true);
        QCOMPARE(bar->ThresholdBox()->isVisible(), threshold);
        QCOMPARE(bar->List(ParamIndex::ResizeType)->isVisible(), resizeList);
        QSignalSpy spy(bar, &ParamBar::paramPosted);
        // Both values lie outside every range, so the slider clamps them, giving one post at the
        // high limit and one at the low limit.
        bar->Slider()->setValue(999);
        bar->Slider()->setValue(-999);
        // The tab's number is the slot the slider edits.
        QCOMPARE(Posted(spy),
                 (QStringList{QStringLiteral("%1=%2").arg(tab).arg(high), QStringLiteral("%1=%2").arg(tab).arg(low)}));
        // SlotAt turns the tab index into the slot the slider edits; the clamped low value must be
        // stored there.
        QCOMPARE(CurrentParams.GetValue(SlotAt(tab)), low);
        QCOMPARE(bar->SliderText(), QString::number(low));
        bar->hide();
    }

    // A value from elsewhere shows on arrival; leaving a tab writes its
    // controls into the set; neither posts anything.
    void SwitchingTabsPostsNothing()
    {
        // Values written straight into CurrentParams must appear when their tab is shown: contrast
        // 42, threshold 200, curve X2 255 and a crop of 2.5%.
        auto [a, b] = OpenTwo();
        bar->Slider()->setValue(140);
        DeliverPosts();
        CurrentParams.SetValue(ParamIndex::Contrast, 42);
        CurrentParams.SetValue(ParamIndex::Threshold, 200);
        CurrentParams.SetValue(ParamIndex::Sharpen, 4);
        CurrentParams.SetValue(ParamIndex::X2, 255);
        CurrentParams.SetValue(ParamIndex::CroppingLeft_P, 25);
        QSignalSpy spy(bar, &ParamBar::paramPosted);
        bar->Tabs()->setCurrentIndex(ParamBar::kContrastTab);
        QCOMPARE(bar->Slider()->value(), 42);
        QCOMPARE(bar->SliderText(), QStringLiteral("42"));
        bar->Tabs()->setCurrentIndex(ParamBar::kHighlightTab);
        QCOMPARE(bar->Slider()->value(), 100);
        QCOMPARE(bar->ThresholdBox()->value(), 200);
        bar->Tabs()->setCurrentIndex(ParamBar::kCurveTab);
        QCOMPARE(bar->CurveText(2), QStringLiteral("255"));
        bar->Tabs()->setCurrentIndex(ParamBar::kCropTab);
        QCOMPARE(bar->CropText(), QStringLiteral("左2.5%"));
        bar->Tabs()->setCurrentIndex(ParamBar::kOtherTab);
        QCOMPARE(bar->List(ParamIndex::Sharpen)->currentIndex(), 4);
        // The shown list is changed behind the bar's back; leaving the tab
        // writes the list's selection back.
        CurrentParams.SetValue(ParamIndex::Sharpen, 7);
        // Leaving the tab writes the list's shown index 4 back over the 7 set behind its back.
        bar->Tabs()->setCurrentIndex(ParamBar::kJpegTab);
        QCOMPARE(CurrentParams.GetValue(ParamIndex::Sharpen), 4);
        bar->Tabs()->setCurrentIndex(ParamBar::kBrightnessTab);
        QCOMPARE(bar->Slider()->value(), 140);
        // None of these switches posted anything. The views therefore keep Brightness 140 from the
        // slider, and keep Contrast 100 and Sharpen 0 despite the direct changes.
        QCOMPARE(spy.count(), 0);
        DeliverPosts();
        for (CTintoraProView* view : {a, b}) {
            QCOMPARE(view->WorkingParams.GetValue(ParamIndex::Brightness), 140);
            QCOMPARE(view->WorkingParams.GetValue(ParamIndex::Contrast), 100);
            QCOMPARE(view->WorkingParams.GetValue(ParamIndex::Sharpen), 0);
        }
    }

    // Each list and box of the lower row and of the side tabs writes its slot.
    void ListsAndBoxesWriteTheirSlots_data()
    {
        QTest::addColumn<int>("tab");  // the tab to show first
        QTest::addColumn<int>("number");
        QTest::addColumn<int>("value");
        QTest::newRow("锐化") << 9 << int(ParamIndex::Sharpen) << 9;
        QTest::newRow("柔化") << 9 << int(ParamIndex::Blur) << 5;
        QTest::newRow("色彩") << 9 << int(ParamIndex::GreyScale) << 17;
        QTest::newRow("缩放 list") << 5 << int(ParamIndex::ResizeType) << 2;
        QTest::newRow("高亮值") << 2 << int(ParamIndex::Threshold) << 171;
        QTest::newRow("自动色阶") << 0 << int(ParamIndex::AutoLevels) << 4;
        QTest::newRow("加粗") << 0 << int(ParamIndex::Erode) << 2;
        QTest::newRow("旋转") << 0 << int(ParamIndex::Rotate) << 3;
        QTest::newRow("红蓝互换") << 0 << int(ParamIndex::ChangeRGB) << 1;
        QTest::newRow("反白") << 0 << int(ParamIndex::Negate) << 1;
        QTest::newRow("去阴影") << 0 << int(ParamIndex::LumCorrect) << 1;
    }
    // SlotAt turns the row's number into a slot. The value is set through the threshold box,
    // through the slot's list, or, when the slot has no list, by clicking its check box, which
    // sets 1.
    void ListsAndBoxesWriteTheirSlots()
    {
        QFETCH(int, tab);
        QFETCH(int, number);
        QFETCH(int, value);
        const ParamIndex slot = SlotAt(number);
        auto [a, b] = OpenTwo();
        bar->Tabs()->setCurrentIndex(tab);
        QSignalSpy spy(bar, &ParamBar::paramPosted);
        if (slot == ParamIndex::Threshold)
            bar->ThresholdBox()->setValue(value);
        else if (QComboBox* list = bar->List(slot))
            list->setCurrentIndex(value);
        else
            bar->Box(slot)->click();
        // Each control produces exactly one post, carrying its slot and value.
        QCOMPARE(Posted(spy), QStringList{QStringLiteral("%1=%2").arg(number).arg(value)});
        QCOMPARE(CurrentParams.GetValue(slot), value);
        DeliverPosts();
        QCOMPARE(a->WorkingParams.GetValue(slot), value);
        QCOMPARE(b->WorkingParams.GetValue(slot), value);
        // A box clicked again goes back to 0.
        if (QCheckBox* box = bar->Box(slot)) {
            box->click();
            QCOMPARE(CurrentParams.GetValue(slot), 0);
        }
    }

    // ReloadControls copies CurrentParams into every control and puts the set's name in the title.
    // AutoLevels -1 leaves that list with no selection.
    void ReloadShowsTheSetWithoutPosting()
    {
        auto [a, b] = OpenTwo();
        CurrentParams.SetName("晚间");
        const std::pair<ParamIndex, int> values[] = {{ParamIndex::Brightness, 33}, {ParamIndex::Rotate, 2},
                                                     {ParamIndex::Erode, 1},       {ParamIndex::Negate, 1},
                                                     {ParamIndex::ChangeRGB, 1},   {ParamIndex::Sharpen, 6},
                                                     {ParamIndex::GreyScale, 7},   {ParamIndex::AutoLevels, -1}};
        for (const auto& [slot, value] : values)
            CurrentParams.SetValue(slot, value);
        QSignalSpy spy(bar, &ParamBar::paramPosted);
        bar->ReloadControls();
        QCOMPARE(bar->windowTitle(), QStringLiteral("参数：晚间"));
        QCOMPARE(bar->Slider()->value(), 33);
        QCOMPARE(bar->SliderText(), QStringLiteral("33"));
        QCOMPARE(bar->List(ParamIndex::Rotate)->currentIndex(), 2);
        QCOMPARE(bar->List(ParamIndex::Erode)->currentIndex(), 1);
        QVERIFY(bar->Box(ParamIndex::Negate)->isChecked());
        QVERIFY(bar->Box(ParamIndex::ChangeRGB)->isChecked());
        QVERIFY(!bar->Box(ParamIndex::LumCorrect)->isChecked());
        QCOMPARE(bar->List(ParamIndex::AutoLevels)->currentIndex(), -1);  // a set that left it out
        // A second reload while the other tab is shown must also update the Sharpen and GreyScale
        // lists on that tab.
        bar->Tabs()->setCurrentIndex(ParamBar::kOtherTab);
        CurrentParams.SetValue(ParamIndex::Sharpen, 2);
        bar->ReloadControls();
        QCOMPARE(bar->List(ParamIndex::Sharpen)->currentIndex(), 2);
        QCOMPARE(bar->List(ParamIndex::GreyScale)->currentIndex(), 7);
        // A reload posts nothing, so the windows keep their defaults even though CurrentParams
        // changed.
        QCOMPARE(spy.count(), 0);
        DeliverPosts();
        QCOMPARE(a->WorkingParams.GetValue(ParamIndex::Brightness), 100);
        QCOMPARE(b->WorkingParams.GetValue(ParamIndex::Rotate), 0);
    }

    // "恢复" posts the slots that were off their defaults and nothing else.
    void RestorePostsOnlyWhatChanged()
    {
        // Before the restore, Brightness 150, Sharpen 3 and DPI 600 differ from the defaults. The
        // restore posts exactly those three, in slot order 0, 9 and 34, and drops the name from
        // the title.
        auto [a, b] = OpenTwo();
        bar->Slider()->setValue(150);
        bar->Tabs()->setCurrentIndex(ParamBar::kOtherTab);
        bar->List(ParamIndex::Sharpen)->setCurrentIndex(3);
        CurrentParams.SetValue(ParamIndex::DPI, 600);  // a batch setting, not on the bar
        CurrentParams.SetName("mine");
        DeliverPosts();
        // A slot the bar must leave alone in the windows.
        a->WorkingParams.SetValue(ParamIndex::Gamma, 77);
        QSignalSpy spy(bar, &ParamBar::paramPosted);
        Button("RestoreButton")->click();
        QCOMPARE(Posted(spy), (QStringList{"0=100", "9=0", "34=300"}));
        QCOMPARE(bar->windowTitle(), QStringLiteral("参数："));
        QCOMPARE(bar->List(ParamIndex::Sharpen)->currentIndex(), 0);
        DeliverPosts();
        QCOMPARE(a->WorkingParams.GetValue(ParamIndex::Brightness), 100);
        QCOMPARE(b->WorkingParams.GetValue(ParamIndex::Sharpen), 0);
        // Gamma was changed only in view a and was never posted, so the restore leaves it at 77.
        QCOMPARE(a->WorkingParams.GetValue(ParamIndex::Gamma), 77);
        // Nothing off its default: nothing posted.
        spy.clear();
        Button("RestoreButton")->click();
        QCOMPARE(spy.count(), 0);
    }

    // KeepBatchCopy takes a snapshot with Brightness 120. RefreshAfterBatch then posts every slot
    // that differs from that snapshot, in slot order: Brightness 90, JpegQuality 50 and
    // TargetFiles 2. It also reloads the slider and the title.
    void BatchChangesArePostedAfterwards()
    {
        auto [a, b] = OpenTwo();
        CurrentParams.SetValue(ParamIndex::Brightness, 120);
        bar->ReloadControls();
        bar->KeepBatchCopy();
        // The batch dialog edits the set directly.
        CurrentParams.SetValue(ParamIndex::JpegQuality, 50);
        CurrentParams.SetValue(ParamIndex::Brightness, 90);
        CurrentParams.SetValue(ParamIndex::TargetFiles, 2);
        CurrentParams.SetName("batch");
        QSignalSpy spy(bar, &ParamBar::paramPosted);
        bar->RefreshAfterBatch();
        QCOMPARE(Posted(spy), (QStringList{"0=90", "6=50", "25=2"}));
        QCOMPARE(bar->Slider()->value(), 90);
        QCOMPARE(bar->windowTitle(), QStringLiteral("参数：batch"));
        DeliverPosts();
        QCOMPARE(a->WorkingParams.GetValue(ParamIndex::JpegQuality), 50);
    }

    // The scope message goes to every window but the active one, on each change.
    void PerWindowBoxRetargetsTheOtherWindows()
    {
        // Plain pointers: the mark below captures them.
        const auto opened = OpenTwo();
        CTintoraProView* a = opened.first;
        CTintoraProView* b = opened.second;
        // c is a second window on b's document. b is made active again so that a and c are the
        // inactive windows.
        CTintoraProView* c = TheApp().NewWindow(b->GetDocument());
        QVERIFY(c);
        frame->ClientArea()->setActiveSubWindow(SubWindowOf(b));
        QCOMPARE(frame->ActiveView(), b);
        DeliverPosts();
        // The shared brightness becomes 130 before the mode changes.
        bar->Slider()->setValue(130);
        DeliverPosts();
        // Marks that only a scope message can undo.
        auto mark = [&] {
            for (CTintoraProView* view : {a, b, c})
                view->WorkingParams.SetValue(ParamIndex::Contrast, 33);
        };
        mark();
        bar->PerWindowBox()->click();
        // The click sets the global ParamsPerWindow to 1. The inactive windows a and c then take
        // their own sets, with Contrast and Brightness at 100, while the active window b keeps 33.
        QCOMPARE(ParamsPerWindow, 1);
        DeliverPosts();
        // The others take their own (default) sets; the active one keeps its own.
        QCOMPARE(a->WorkingParams.GetValue(ParamIndex::Contrast), 100);
        QCOMPARE(a->WorkingParams.GetValue(ParamIndex::Brightness), 100);
        QCOMPARE(c->WorkingParams.GetValue(ParamIndex::Contrast), 100);
        QCOMPARE(b->WorkingParams.GetValue(ParamIndex::Contrast), 33);
        mark();
        bar->PerWindowBox()->click();
        QCOMPARE(ParamsPerWindow, 0);
        DeliverPosts();
        // Switching back to shared mode gives the inactive windows the shared set, so a shows
        // Brightness 130 again and its contrast mark is gone.
        QCOMPARE(a->WorkingParams.GetValue(ParamIndex::Brightness), 130);
        QCOMPARE(a->WorkingParams.GetValue(ParamIndex::Contrast), 100);
        QCOMPARE(c->WorkingParams.GetValue(ParamIndex::Contrast), 100);
        QCOMPARE(b->WorkingParams.GetValue(ParamIndex::Contrast), 33);
        // Setting the mode it already has sends nothing.
        mark();
        bar->SetPerWindow(false);
        DeliverPosts();
        // The mode was already shared, so no message was sent and a keeps the mark of 33.
        QCOMPARE(a->WorkingParams.GetValue(ParamIndex::Contrast), 33);
    }

    // The editor writes each point through the bar, so the windows follow
    // while it is open; the numbers are shown again when it closes.
    void CurveEditorWritesThroughTheBar()
    {
        auto [a, b] = OpenTwo();
        bar->Tabs()->setCurrentIndex(ParamBar::kCurveTab);
        QCOMPARE(bar->CurveText(0), QStringLiteral("0"));
        QSignalSpy spy(bar, &ParamBar::paramPosted);
        int opened = 0;
        // The runner stands in for running the dialog. It rejects any dialog other than the curve
        // editor, picks preset 2 while the editor is open, and then rejects it.
        ParamBar::SetDialogRunner([&](QDialog& dialog) {
            auto* curve = qobject_cast<CCurveDlg*>(&dialog);
            if (!curve)
                return int(QDialog::Rejected);
            ++opened;
            curve->ChoosePreset(2);  // "原画面整体发白"
            return int(QDialog::Rejected);
        });
        bar->findChild<QPushButton*>(QStringLiteral("CurveSetup"))->click();
        QCOMPARE(opened, 1);
        // The preset posts four curve slots while the editor is open, and the values stay even
        // though the editor was rejected.
        QCOMPARE(Posted(spy), (QStringList{"4=155", "20=0", "21=255", "22=100"}));
        QCOMPARE(bar->CurveText(0), QStringLiteral("155"));
        QCOMPARE(bar->CurveText(3), QStringLiteral("100"));
        DeliverPosts();
        QCOMPARE(a->WorkingParams.GetValue(ParamIndex::Y2), 100);
    }

    // cleanup has closed every window, so pressing the crop setup button runs no dialog and posts
    // nothing.
    void CropSetupNeedsAWindow()
    {
        bar->Tabs()->setCurrentIndex(ParamBar::kCropTab);
        int opened = 0;
        ParamBar::SetDialogRunner([&](QDialog&) {
            ++opened;
            return int(QDialog::Accepted);
        });
        QSignalSpy spy(bar, &ParamBar::paramPosted);
        bar->findChild<QPushButton*>(QStringLiteral("CropSetup"))->click();
        QCOMPARE(opened, 0);
        QCOMPARE(spy.count(), 0);
    }

    // The dialog opens on the window's page; OK posts the changed values only.
    void CropDialogPostsTheChangedMargins()
    {
        auto [a, b] = OpenTwo();
        bar->Tabs()->setCurrentIndex(ParamBar::kCropTab);
        QCOMPARE(bar->CropText(), QString());
        int shownIndex = -1;
        bool accept = false;
        // The runner records which page the dialog opened on, narrows the selection from the left
        // by a tenth of its width and checks the dialog's check box. It accepts only when accept
        // is set, so the first click ends in a cancel.
        ParamBar::SetDialogRunner([&](QDialog& dialog) {
            auto* crop = qobject_cast<CCropDlg*>(&dialog);
            if (!crop)
                return int(QDialog::Rejected);
            shownIndex = crop->PageIndex();
            // Cut the left tenth of the page and paint the margins white.
            CCropPreview* preview = crop->Preview();
            const QRect page = preview->Selection();
            preview->SetSelection(page.adjusted(page.width() / 10, 0, 0, 0));
            emit preview->selectionChanged();
            crop->findChild<QCheckBox*>()->setChecked(true);
            if (!accept)
                return int(QDialog::Rejected);
            crop->accept();
            return crop->result();
        });
        QSignalSpy spy(bar, &ParamBar::paramPosted);
        bar->findChild<QPushButton*>(QStringLiteral("CropSetup"))->click();
        // p2.bmp, the active window's page, has index 1 in the folder.
        QCOMPARE(shownIndex, 1);   // p2.bmp, the second page of the folder
        QCOMPARE(spy.count(), 0);  // cancelled
        accept = true;
        bar->findChild<QPushButton*>(QStringLiteral("CropSetup"))->click();
        const QStringList posted = Posted(spy);
        QCOMPARE(posted.size(), 2);
        // The accepted dialog posts FillBlank first, then CroppingLeft_P. A left value from 80 to
        // 120 tenths of a percent covers a cut of about 10% after rounding on the small page.
        QCOMPARE(posted[0], QStringLiteral("30=1"));
        const int left = CurrentParams.GetValue(ParamIndex::CroppingLeft_P);
        QCOMPARE(posted[1], QStringLiteral("26=%1").arg(left));
        QVERIFY2(left >= 80 && left <= 120, qPrintable(posted[1]));
        // The crop text is the CropSummary of CurrentParams after the dialog, ending with the fill
        // mark.
        QCOMPARE(bar->CropText(), QString::fromStdString(CropSummary(CurrentParams)));
        QVERIFY(bar->CropText().endsWith(QStringLiteral("填白")));
        DeliverPosts();
        QCOMPARE(a->WorkingParams.GetValue(ParamIndex::CroppingLeft_P), left);
        QCOMPARE(b->WorkingParams.GetValue(ParamIndex::FillBlank), 1);
    }

    // The bar knows no windows: a change of the per-window mode and the crop
    // "设置" are announced, and the main window answers them (with no window
    // open, no crop dialog).
    void ModeAndCropSetupAreAnnounced()
    {
        // The first SetPerWindow(true) announces the change and the second, which changes nothing,
        // does not. Setting false announces again, giving two in all.
        QSignalSpy scope(bar, &ParamBar::paramsScopeChanged);
        QSignalSpy crop(bar, &ParamBar::cropSetupRequested);
        bar->SetPerWindow(true);
        bar->SetPerWindow(true);
        QCOMPARE(scope.count(), 1);
        bar->SetPerWindow(false);
        QCOMPARE(scope.count(), 2);
        int dialogs = 0;
        ParamBar::SetDialogRunner([&dialogs](QDialog&) {
            ++dialogs;
            return int(QDialog::Rejected);
        });
        bar->Tabs()->setCurrentIndex(ParamBar::kCropTab);
        // With no window open, the crop button only raises cropSetupRequested, and the runner is
        // never called.
        Button("CropSetup")->click();
        QCOMPARE(crop.count(), 1);
        QCOMPARE(dialogs, 0);
    }

    // A page whose folder list holds nothing (here a page under a name the
    // list does not take): the dialog works on that one page.
    void CropDialogWorksOnALonePage()
    {
        const QString lone = QDir(dir.path()).filePath(QStringLiteral("lone"));
        QDir().mkpath(lone);
        const QString path = QDir(lone).filePath(QStringLiteral("page.dat"));
        // Renaming the page to .dat gives its folder list no entries, as the GetCount check
        // confirms.
        QVERIFY(QFile::rename(WritePage(lone, QStringLiteral("page.bmp"), Gradient(64, 48)), path));
        CTintoraProView* view = TheApp().OpenDocumentFile(path);
        QVERIFY(view);
        QCOMPARE(view->GetDocument()->Folder().GetCount(), 0u);
        bar->Tabs()->setCurrentIndex(ParamBar::kCropTab);
        QString counter;
        int pageWidth = 0;
        ParamBar::SetDialogRunner([&](QDialog& dialog) {
            auto* crop = qobject_cast<CCropDlg*>(&dialog);
            if (!crop)
                return int(QDialog::Rejected);
            // Moving to the next and then the last page stays on the one page, so the counter
            // reads 1/1 and the preview still holds the 64-pixel-wide page.
            crop->NextPage();
            crop->LastPage();
            counter = crop->CounterText();
            pageWidth = crop->Preview()->Page() ? crop->Preview()->Page()->Width() : 0;
            CCropPreview* preview = crop->Preview();
            const QRect page = preview->Selection();
            // The top edge is lowered by a fifth of the height, about 20%, so only CroppingTop_P
            // is posted, with a value from 180 to 220.
            preview->SetSelection(page.adjusted(0, page.height() / 5, 0, 0));
            emit preview->selectionChanged();
            crop->accept();
            return crop->result();
        });
        QSignalSpy spy(bar, &ParamBar::paramPosted);
        Button("CropSetup")->click();
        QCOMPARE(counter, QStringLiteral("1/1"));
        QCOMPARE(pageWidth, 64);
        const QStringList posted = Posted(spy);
        QCOMPARE(posted.size(), 1);
        const int top = CurrentParams.GetValue(ParamIndex::CroppingTop_P);
        QCOMPARE(posted[0], QStringLiteral("27=%1").arg(top));
        QVERIFY2(top >= 180 && top <= 220, qPrintable(posted[0]));
        DeliverPosts();
        QCOMPARE(view->WorkingParams.GetValue(ParamIndex::CroppingTop_P), top);
    }

    // Saving names the set; loading posts what differs from the set before.
    void NamedSetsSaveAndLoad()
    {
        auto [a, b] = OpenTwo();
        bar->Slider()->setValue(160);
        bar->Box(ParamIndex::Negate)->click();
        // The first runner answers only the save dialog: it types a name and accepts, and the bar
        // then puts that name in its title.
        ParamBar::SetDialogRunner([](QDialog& dialog) {
            auto* named = qobject_cast<NamedSetDlg*>(&dialog);
            if (!named || named->DialogMode() != NamedSetDlg::SaveMode)
                return int(QDialog::Rejected);
            named->NameBox()->setText(QStringLiteral("夜读"));
            named->accept();
            return named->result();
        });
        Button("SaveButton")->click();
        QCOMPARE(bar->windowTitle(), QStringLiteral("参数：夜读"));

        // The restore returns the set to its defaults and clears the title. Blur 2 is then
        // changed, a value the saved set never held.
        Button("RestoreButton")->click();
        bar->Tabs()->setCurrentIndex(ParamBar::kOtherTab);
        bar->List(ParamIndex::Blur)->setCurrentIndex(2);  // not in the stored set
        QCOMPARE(bar->windowTitle(), QStringLiteral("参数："));
        DeliverPosts();
        QSignalSpy spy(bar, &ParamBar::paramPosted);
        ParamBar::SetDialogRunner([](QDialog& dialog) {
            auto* named = qobject_cast<NamedSetDlg*>(&dialog);
            if (!named || named->DialogMode() != NamedSetDlg::LoadMode)
                return int(QDialog::Rejected);
            const QList<QListWidgetItem*> items =
                named->NameList()->findItems(QStringLiteral("夜读"), Qt::MatchExactly);
            if (items.isEmpty())
                return int(QDialog::Rejected);
            named->NameList()->setCurrentItem(items.first());
            named->accept();
            return named->result();
        });
        Button("LoadButton")->click();
        QCOMPARE(bar->windowTitle(), QStringLiteral("参数：夜读"));
        // Loading posts only the slots that differ from the set before the load: Brightness 160,
        // Blur back to 0 in slot 10, and Negate 1 in slot 17.
        QCOMPARE(Posted(spy), (QStringList{"0=160", "10=0", "17=1"}));
        QCOMPARE(bar->List(ParamIndex::Blur)->currentIndex(), 0);
        QVERIFY(bar->Box(ParamIndex::Negate)->isChecked());
        DeliverPosts();
        QCOMPARE(a->WorkingParams.GetValue(ParamIndex::Brightness), 160);
        QCOMPARE(b->WorkingParams.GetValue(ParamIndex::Negate), 1);
    }
};

QTEST_MAIN(ParamBarTest)
#include "param_bar_test.moc"
