// tillhost: the spreadsheet application as a process of its own.
//   tillhost [-Embedding]       serves "Excel.Application" (CreateObject starts it so)
//   tillhost --register         registers this program as the local server of "Excel.Application"
//   tillhost --unregister       removes that entry
// The process holds the open workbooks and runs their macros on one thread;
// other processes reach it through the running-object table (GetObject) and
// call it by name. It ends when told to quit, on SIGTERM or SIGINT, or when
// no workbook is open and no other process holds any of its objects.
// Exit status: 0 after a normal end, 1 when it cannot serve, 2 for wrong use.
#include <signal.h>

#include <cstring>
#include <filesystem>
#include <iostream>
#include <thread>

#include "host/host.h"
#include "host/print_room.h"
#include "host/registration.h"
#include "host/screen.h"
#include "platform/automation/remote.h"
#include "platform/script/application_host.h"

namespace {

constexpr int kEnded = 0, kCannotServe = 1, kWrongUse = 2;

std::string thisProgram() { return std::filesystem::read_symlink("/proc/self/exe").string(); }

// Termination signals become a quit on the workbook thread.
void quitOnSignals(till::WorkQueue& queue, till::host::Host& host) {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGHUP);
  std::thread([signals, &queue, &host]() mutable {
    int received = 0;
    if (sigwait(&signals, &received) != 0) return;
    queue.post([&host] { host.quit(); });
  }).detach();
}

}  // namespace

int main(int argc, char** argv) {
  const std::string option = argc > 1 ? argv[1] : "";
  try {
    if (option == "--register" || option == "--unregister") {
      if (option == "--register") till::host::registerHost(thisProgram());
      else till::host::unregisterHost();
      std::cout << (option == "--register" ? "registered " : "unregistered ") << till::host::kApplicationClass
                << "\n";
      return kEnded;
    }
    if (argc > 2 || (argc == 2 && option != till::host::kEmbeddingFlag)) {
      std::cerr << "usage: tillhost [-Embedding | --register | --unregister]\n";
      return kWrongUse;
    }
    // Signals are taken by one thread only: block them before any thread starts.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    till::WorkQueue queue;
    till::script::ApplicationHost spreadsheet;  // message boxes, printing, this process's running application
    till::host::PrintRoom prints(till::host::printFolder(), *spreadsheet.application());  // PDF files, and the printer when one is set
    spreadsheet.application()->setPrintService(&prints);
    till::host::Host host(queue, spreadsheet.application());
    till::RemoteServer server(queue, [&](till::BindKind kind, const std::string& name) { return host.bind(kind, name); });
    host.setClientsHold([&] { return server.heldObjects() > 0; });
    server.setAfterCall([&] { host.completeAction(); });
    till::host::Screen screen(queue, host, prints);  // shown once Visible is set
    // The screen shows what an action did first, then the host saves it: the
    // cashier does not wait for the disk.
    queue.setAfterEach([&] {
      screen.afterAction();
      host.afterAction();
    });
    queue.setErrorHandler([](std::exception_ptr error) {
      try {
        std::rethrow_exception(error);
      } catch (const std::exception& e) {
        std::cerr << "tillhost: " << e.what() << std::endl;
      }
    });
    quitOnSignals(queue, host);
    host.startTimer();
    till::announceReady();
    queue.run();
    return kEnded;
  } catch (const std::exception& e) {
    std::cerr << "tillhost: " << e.what() << "\n";
    return kCannotServe;
  }
}
