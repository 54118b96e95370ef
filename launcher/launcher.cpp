/*
 * Runs the till's start-up. launch first checks that the workbook and the library exist in the
 * data folder. It then asks tillIsOpen whether a running application already shows the till. Only
 * if neither check stops it does it open the workbook in a new, visible application. Every failure
 * ends as a notice and an Outcome, not as an exception.
 */
#include "launcher/launcher.h"

#include <filesystem>
#include <iostream>

#include "platform/automation/objects.h"
#include "platform/automation/remote.h"
#include "platform/settings/settings.h"

namespace till::launcher {

namespace {

constexpr int kPasswordArgument = 4;  // Workbooks.Open's fifth argument, Password

std::string dataFile(const std::string& appFolder, const char* name) {
  return appFolder + "/" + kDataFolder + "/" + name;
}

bool showsTheTill(const ObjectRef& application) {
  try {
    // Workbooks are counted before the caption is read, so an empty application is never a till,
    // whatever its caption.
    if (application->get("Workbooks").object()->get("Count").toLong() == 0) return false;
    return application->get("Caption").toText() == kTillCaption;
  } catch (const AutomationError&) {
    return false;  // an application that cannot answer is no till
  }
}

void openTill(const std::string& workbook) {
  ObjectRef application = CreateObject(kApplicationClass);
  application->put("Visible", true);
  ObjectRef workbooks = application->get("Workbooks").object();
  // Arguments 0 to 4 all start as missing, so that Open uses its defaults for the ones set neither
  // to the file nor to the password.
  std::vector<Variant> args(kPasswordArgument + 1, Variant::missing());
  args[0] = Variant(workbook);
  args[kPasswordArgument] = Variant(settings::workbookPassword());
  workbooks->call("Open", std::move(args));
}

}  // namespace

void TerminalNotices::show(const std::string& text, const std::string& title) {
  if (title.empty()) std::cerr << text << "\n";
  else std::cerr << title << ": " << text << "\n";
}

bool tillIsOpen() {
  // A failure while listing running applications counts as no till being open, so the start goes
  // on.
  try {
    for (const ObjectRef& application : runningObjectsOfClass(kApplicationClass))
      if (showsTheTill(application)) return true;
  } catch (const AutomationError&) {
  }
  return false;
}

Outcome launch(const std::string& appFolder, Notices& notices) {
  const std::string workbook = dataFile(appFolder, kWorkbookFile);
  const bool workbookThere = std::filesystem::exists(workbook);
  const bool libraryThere = std::filesystem::exists(dataFile(appFolder, kLibraryFile));
  if (!workbookThere || !libraryThere) {
    notices.show(kMissingFilesText, kMissingFilesTitle);
    return Outcome::FilesMissing;
  }
  if (tillIsOpen()) {
    notices.show(kAlreadyOpenText, "");
    return Outcome::AlreadyOpen;
  }
  try {
    openTill(workbook);
  } catch (const std::exception& e) {
    std::cerr << "tillstart: " << e.what() << "\n";
    notices.show(kMissingFilesText, kMissingFilesTitle);
    return Outcome::StartFailed;
  }
  return Outcome::Opened;
}

}  // namespace till::launcher
