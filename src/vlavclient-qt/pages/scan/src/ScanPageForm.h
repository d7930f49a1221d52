#pragma once
// The scan page's form: a frameless scroll area holding a stack of three pages (0 the
// choice of scope and options, 1 progress and result, 2 the question whether to repeat the
// previous scan). Object names are the widgets' Qt object names; the texts belong to the
// translation context "ScanPageClass".
#include <QWidget>

class QBoxLayout;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QStackedWidget;

struct ScanPageForm {
    QScrollArea* scrollArea = nullptr;
    QStackedWidget* stackedWidget = nullptr;
    // Page 0.
    QRadioButton* scansystemradioButton = nullptr;
    QRadioButton* scanbootradioButton = nullptr;
    QRadioButton* customscanradioButton = nullptr;
    QPushButton* scanButton = nullptr;
    QPushButton* page_scopepushButton = nullptr;
    QLabel* page_scopelabel = nullptr;
    QGroupBox* page_scopegroupBox = nullptr;
    QPushButton* page_optionspushButton = nullptr;
    QGroupBox* page_optionsgroupBox = nullptr;
    // Page 1.
    QLabel* scanstatusIndicator = nullptr;
    QLabel* scanstatuslabel = nullptr;
    QProgressBar* progressBar = nullptr;
    QPushButton* pauseButton = nullptr;
    QPushButton* abortButton = nullptr;
    QPushButton* page2_scopepushButton = nullptr;
    QLabel* page2_scopelabel = nullptr;
    QPushButton* page2_optionspushButton = nullptr;
    QGroupBox* page2_optionsgroupBox = nullptr;
    // Page 2.
    QLabel* label = nullptr;
    QPushButton* cdstartpushButton = nullptr;
    QPushButton* cdcancelpushButton = nullptr;
    QPushButton* page3_scopepushButton = nullptr;
    QLabel* page3_scopelabel = nullptr;

    void setupUi(QWidget* page);
    void retranslateUi(QWidget* page);
    // Shows or hides the scope chooser; shown, it takes the page's spare height.
    void showScope(bool open);

private:
    QBoxLayout* m_chooseLayout = nullptr;
    int m_spareRoom = -1; // the index of the stretch below the options in m_chooseLayout
};
