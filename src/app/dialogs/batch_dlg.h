#pragma once

// "批量漫画增强": the batch conversion dialog. Edits CurrentParams and the
// remembered folders, and runs the batch engine with progress and Stop.

#include <QDialog>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "params/param_block.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSlider;
class QSpinBox;

namespace tintora {

class PageShapingBox;

// A small turning wheel that says "working" while a run is on; stopped it
// shows its first frame.
class BusySpinner : public QWidget {
public:
    explicit BusySpinner(QWidget* parent = nullptr);
    void Start();
    void Stop();
    bool IsSpinning() const { return timerId_ != 0; }
    int Frame() const { return frame_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    int timerId_ = 0;
    int frame_ = 0;
};

class BatchDlg : public QDialog {
    Q_OBJECT
public:
    explicit BatchDlg(QWidget* parent = nullptr);
    ~BatchDlg() override;

    // Shows CurrentParams, the set's name and the remembered folders.
    void LoadControls();
    // Writes every control into CurrentParams and the folders into FolderMemory.
    void StoreControls();
    // Keeps the extension list and the skip-colour box in line with the colour
    // list: on opening and when the list is changed.
    void ApplyColourRule();
    // Only the skip-colour box (after "调入" and "恢复", which show the stored
    // extension as it is).
    void ApplySkipColourRule();

    // The buttons.
    void OnChooseSource();     // "选择" beside the source box
    void OnChooseTarget();     // "选择" beside the target box
    void OnViewSource();       // "查看文件" of the source
    void OnViewTarget();       // "查看文件" of the target
    void OnCurveSetup();       // "设置" of the curve
    void OnSave();             // "保存"
    void OnLoad();             // "调入"
    void OnRestore();          // "恢复"
    void OnConvertAll();       // "全部转换", Stop during a run
    void OnConvertSelected();  // "选择转换", Stop during a run
    void OnViewLog();          // "查看日志"
    void OnHelp();             // "帮助"
    // A dropped path: onto the target box, or anywhere else on the dialog.
    void TakeDroppedPath(const QString& path, bool onTargetBox);

    // During a run: stops it and closes once the engine has returned.
    void reject() override;

    bool IsRunning() const { return running_; }
    bool StopRequested() const { return stopRequested_; }

    // Controls (tests and screenshots).
    QLineEdit* SourceBox() const { return source_; }
    QLineEdit* TargetBox() const { return target_; }
    QComboBox* SourceList() const { return sourceList_; }
    QComboBox* TargetList() const { return targetList_; }
    QLineEdit* DpiBox() const { return dpi_; }
    QCheckBox* SkipColourBox() const { return skipColour_; }
    QCheckBox* ArchiveToCbzBox() const { return archiveToCbz_; }
    QCheckBox* UpdateBox() const { return update_; }
    QSpinBox* PdfDpiBox() const { return pdfDpi_; }
    QLabel* FileCount() const { return fileCount_; }
    PageShapingBox* ShapingBox() const { return shaping_; }
    QSpinBox* ThresholdBox() const { return threshold_; }
    // The slider of slot 0, 1, 2, 3, 5, 6 or 7 and the number at its left.
    QSlider* Slider(ParamIndex slot) const;
    QString SliderText(ParamIndex slot) const;
    // The list editing slot 9, 10, 11, 14, 15, 19, 24, 25 or 31.
    QComboBox* List(ParamIndex slot) const;
    // The box editing slot 12, 16, 17, 18 or 33.
    QCheckBox* Box(ParamIndex slot) const;
    QString CurveText(int which) const;  // 0 "X1-Y1", 1 "X2-Y2"
    QString CropText() const;
    QString OptionsCaption() const;
    QPushButton* ConvertAllButton() const { return convertAll_; }
    QPushButton* ConvertSelectedButton() const { return convertSelected_; }
    QString StatusText() const;
    QString CurrentFilePath() const { return currentFile_; }  // in full
    QString CurrentFileShown() const;                         // as shown, elided
    QProgressBar* Progress() const { return progress_; }
    BusySpinner* Spinner() const { return spinner_; }
    QGroupBox* OptionsGroup() const { return options_; }

    // Services the dialog uses that would wait for a person or start another
    // program; tests replace them. Empty restores the real one.
    // Opens a file with the desktop's program for its type.
    using FileOpener = std::function<void(const QString& path)>;
    static void SetFileOpener(FileOpener opener);
    // Chooses a folder; empty when cancelled.
    using FolderChooser =
        std::function<QString(QWidget* parent, const QString& caption, const QString& start, bool allowNewFolder)>;
    static void SetFolderChooser(FolderChooser chooser);
    // Chooses the files of "选择转换"; empty when cancelled.
    using FileChooser = std::function<QStringList(QWidget* parent, const QString& title, const QString& start)>;
    static void SetFileChooser(FileChooser chooser);
    // Runs the named-set and curve dialogs and returns their result.
    using DialogRunner = std::function<int(QDialog&)>;
    static void SetDialogRunner(DialogRunner runner);

signals:
    // The curve editor changed CurrentParams: the parameter bar is to show it.
    void currentParamsChanged();
    // "帮助": the owner shows the help file.
    void helpRequested();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* BuildSourceGroup();
    QWidget* BuildTargetGroup();
    QWidget* BuildOptionsGroup();
    QLayout* BuildButtonColumn();
    QWidget* BuildStatusArea();
    void ShowSliderValue(ParamIndex slot);
    void ShowCurve();
    void UpdateCaption();
    void ShowCurrentFile(const QString& path);
    void ViewFirstFile(const QString& folder, const std::string& patterns, const QString& noFolder,
                       const QString& noFile);
    // One run with the controls stored first; `pressed` reads "停止转换" meanwhile.
    void Run(QPushButton* pressed, std::optional<std::vector<std::string>> selection);
    void SetRunningLook(QPushButton* pressed, bool running);
    int RunDialog(QDialog& dialog);

    bool running_ = false;
    bool stopRequested_ = false;
    bool closeAfterRun_ = false;
    int curve_[4] = {0, 0, 0, 0};  // X1, Y1, X2, Y2
    QString currentFile_;

    QGroupBox* sourceGroup_ = nullptr;
    QGroupBox* targetGroup_ = nullptr;
    QGroupBox* options_ = nullptr;
    QLineEdit* source_ = nullptr;
    QLineEdit* target_ = nullptr;
    QCheckBox* subfolders_ = nullptr;
    QComboBox* sourceList_ = nullptr;
    QCheckBox* copyTimes_ = nullptr;
    // "输出为CBZ": each comic archive's pages go into one CBZ; remembered in
    // the user's settings.
    QCheckBox* archiveToCbz_ = nullptr;
    // "跳过已是最新的文件": files whose outputs are up to date are left alone;
    // remembered in the user's settings.
    QCheckBox* update_ = nullptr;
    // The resolution PDF pages that are not one image are rendered at;
    // remembered in the user's settings.
    QSpinBox* pdfDpi_ = nullptr;
    QComboBox* targetList_ = nullptr;
    QLineEdit* dpi_ = nullptr;
    QSlider* sliders_[8] = {};      // by slot; 4 unused
    QLabel* sliderValues_[8] = {};  // by slot
    QSpinBox* threshold_ = nullptr;
    QComboBox* resizeType_ = nullptr;
    QComboBox* sharpen_ = nullptr;
    QComboBox* blur_ = nullptr;
    QComboBox* colour_ = nullptr;
    QCheckBox* skipColour_ = nullptr;
    PageShapingBox* shaping_ = nullptr;  // auto trim and spread splitting
    QLabel* curveText_[2] = {};
    QLineEdit* crop_ = nullptr;
    QComboBox* autoLevels_ = nullptr;
    QComboBox* rotate_ = nullptr;
    QComboBox* erode_ = nullptr;
    QCheckBox* changeRgb_ = nullptr;
    QCheckBox* negate_ = nullptr;
    QCheckBox* lumCorrect_ = nullptr;
    QPushButton* convertAll_ = nullptr;
    QPushButton* convertSelected_ = nullptr;
    QPushButton* viewLog_ = nullptr;
    QPushButton* help_ = nullptr;
    BusySpinner* spinner_ = nullptr;
    QLabel* status_ = nullptr;
    QLabel* fileLine_ = nullptr;
    QProgressBar* progress_ = nullptr;
    // "n/N" files finished, beside the bar during a run.
    QLabel* fileCount_ = nullptr;
    int filesDone_ = 0;
    int filesTotal_ = 0;
};

}  // namespace tintora
