/*
 * Builds the in-process spreadsheet application and sends its message boxes to the script's hook
 * and its printing to a PDF service. It then publishes the application as the running instance and
 * as the Excel.Application class factory. The destructor withdraws both registrations and detaches
 * the services before the members that own them are destroyed.
 */
#include "platform/script/application_host.h"

#include <cstdlib>

#include "platform/automation/objects.h"
#include "platform/script/message_boxes.h"
#include "platform/spreadsheet/by_name.h"

namespace till::script {

namespace {
constexpr const char* kApplicationClass = "Excel.Application";
constexpr const char* kPrintFolderVariable = "TILL_PRINT_DIR";
}  // namespace

class ApplicationHost::ScriptMessages : public sheet::MessageService {
 public:
  int show(const std::string& text, int buttons, const std::string& title) override {
    return showMessageBox(text, buttons, title);
  }
};

ApplicationHost::ApplicationHost() : messages_(std::make_unique<ScriptMessages>()) {
  const char* folder = std::getenv(kPrintFolderVariable);
  printer_ = std::make_unique<sheet::PdfPrintService>(folder && *folder ? folder : ".");
  app_ = sheet::Application::create();
  app_->setMessageService(messages_.get());
  app_->setPrintService(printer_.get());
  sheet::registerRunningApplication(app_);
  std::weak_ptr<sheet::Application> weak = app_;
  // The factory holds only a weak reference, so once the application is gone it yields null
  // instead of keeping it alive.
  registerClassFactory(kApplicationClass, [weak]() -> ObjectRef {
    auto app = weak.lock();
    return app ? app->dispatch() : nullptr;
  });
}

ApplicationHost::~ApplicationHost() {
  unregisterClassFactory(kApplicationClass);
  sheet::revokeRunningApplication();
  app_->setMessageService(nullptr);
  app_->setPrintService(nullptr);
}

}  // namespace till::script
