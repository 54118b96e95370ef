// The host's by-name objects: the spreadsheet application's own faces with
// what only the application process can do.
//
// Contract
//   hostApplicationObject: every member of the spreadsheet Application, and
//     Run(Macro, Arg1, ..., Arg30)  runs a workbook macro (Host::runMacro),
//     Quit()                       ends the application after this call,
//     Workbooks                    the collection below.
//   hostWorkbooksObject: every member of Workbooks; Open(Filename, ...,
//     Password (fifth), ...) opens through the host, so the workbook's
//     macros start; Item and the default member give host workbooks.
//   hostWorkbookObject: every member of Workbook; Close(SaveChanges,
//     Filename) closes through the host (its before-close macro runs);
//     Application gives the host application.
//   Objects these return that are workbooks or the application come back as
//   the host's objects too.
#pragma once

#include <memory>

#include "platform/automation/dispatch.h"
#include "platform/spreadsheet/workbook.h"

namespace till::host {

class Host;

ObjectRef hostApplicationObject(Host& host, ObjectRef spreadsheetApplication);
ObjectRef hostWorkbooksObject(Host& host);
ObjectRef hostWorkbookObject(Host& host, const std::shared_ptr<sheet::Workbook>& book);

}  // namespace till::host
