#pragma once

#include <QString>
#include <QWidget>

class ImageWell;
class Label;
class QPushButton;

// The about window: icon, name and version, and a description of the test in
// German or English.
class AboutFenster : public QWidget {
    Q_OBJECT

public:
    explicit AboutFenster(QWidget* parent = nullptr);

    static QString GermanText();
    static QString EnglishText();

    bool LangEng = false; // the description is in English

    Label* StaticTextDe = nullptr;
    QPushButton* PushButtonEng = nullptr;
    ImageWell* ImageWell1 = nullptr;
    Label* StaticTextInfo = nullptr;
    QPushButton* PushButton1 = nullptr;

    void PushButtonEng_Action();
    void PushButton1_Action();
    // The typed key as one character; Return (13) and Enter (3) put the
    // window away. Always false: the key goes on to Qt's own handling.
    bool Event_KeyDown(const QString& key);

protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void Layout();
    void CreateControls();
};
