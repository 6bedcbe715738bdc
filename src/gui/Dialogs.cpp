#include "gui/Dialogs.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QTranslator>

#include "window/WindowPresenter.h"

namespace tavrin {

namespace {

void ShowBox(QMessageBox::Icon icon, const QString& text, QWidget* owner) {
  QMessageBox box(icon, QCoreApplication::applicationName(), text, QMessageBox::Ok, owner);
  box.exec();
}

}  // namespace

std::unique_ptr<QFileDialog> MakeOpenDlg() {
  auto dialog = std::make_unique<QFileDialog>(nullptr, kOpenDialogTitle);
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  dialog->setFileMode(QFileDialog::ExistingFile);
  // Qt reads the pattern from the last parentheses; the entry is shown by its
  // description alone, as the designed filter shows it.
  dialog->setNameFilter(QString("%1 (%2)").arg(kSettingsFilterName, kSettingsFileName));
  dialog->setOption(QFileDialog::HideNameFilterDetails);
  dialog->selectFile(kSettingsFileName);
  return dialog;
}

QWidget* QtDialogs::Owner() const { return mainWindow_ && mainWindow_->isVisible() ? mainWindow_ : nullptr; }

std::optional<QString> QtDialogs::AskSettingsFile() {
  auto dialog = MakeOpenDlg();
  if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) return std::nullopt;
  return dialog->selectedFiles().constFirst();
}

void QtDialogs::Message(const QString& text) { ShowBox(QMessageBox::NoIcon, text, Owner()); }

void QtDialogs::Error(const QString& text) { ShowBox(QMessageBox::Critical, text, Owner()); }

// QLocale's languages are the user's interface languages: LANGUAGE first,
// then the messages' locale, as our own catalogue is chosen.
std::unique_ptr<QTranslator> ToolkitCatalogue() {
  auto catalogue = std::make_unique<QTranslator>();
  if (!catalogue->load(QLocale(), "qt", "_", QLibraryInfo::path(QLibraryInfo::TranslationsPath))) return nullptr;
  return catalogue;
}

}  // namespace tavrin
