#pragma once
// The boxes and the open dialog of the window. They sit behind a small
// interface so the window's tests can answer them instead of blocking in a
// modal loop. Every box is captioned with the application title.
#include <QString>
#include <memory>
#include <optional>

class QFileDialog;
class QTranslator;
class QWidget;

namespace tavrin {

class Dialogs {
 public:
  virtual ~Dialogs() = default;

  // The open dialog for the settings file: the chosen path, or nothing when
  // the user cancelled.
  virtual std::optional<QString> AskSettingsFile() = 0;

  // An information box with one OK button.
  virtual void Message(const QString& text) = 0;

  // The error box.
  virtual void Error(const QString& text) = 0;
};

// The real boxes: QMessageBox and QFileDialog, modal, centred over the main
// window once it is on screen.
class QtDialogs : public Dialogs {
 public:
  void SetMainWindow(QWidget* window) { mainWindow_ = window; }

  std::optional<QString> AskSettingsFile() override;
  void Message(const QString& text) override;
  void Error(const QString& text) override;

 private:
  QWidget* Owner() const;

  QWidget* mainWindow_ = nullptr;
};

// `OpenDlg` as designed: its title, its one filter entry whose pattern is the
// exact name splash.ini, and that name proposed.
std::unique_ptr<QFileDialog> MakeOpenDlg();

// Qt's own texts (the file dialog's, the boxes' buttons) in the user's
// language: Qt's catalogue for it (qt_<language>.qm in Qt's translations
// folder, Debian's qt6-translations-l10n), to install into the application;
// null when there is none, and Qt's texts stay English.
std::unique_ptr<QTranslator> ToolkitCatalogue();

}  // namespace tavrin
