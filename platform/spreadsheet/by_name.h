// The by-name face of the spreadsheet objects, for scripts, macros and
// other processes: each typed object gets a till::Dispatch whose members and
// parameters carry the object model's names, in its order.
//
// Contract
//   Application: Workbooks, Caption, Visible, ScreenUpdating, EnableEvents,
//     WorksheetFunction (Count, CountA, Max, Sum, each taking up to 30
//     arguments; Sum totals as a cell's SUM does, to 15 significant digits),
//     Name, MsgBox(Prompt, Buttons, Title) (reaches the message service),
//     InputBox(Prompt, Title) and PasswordBox(Prompt, Title) (reach the
//     input service, PasswordBox as a masked secret; the typed text, or False
//     when the user cancels).
//   Workbooks: Count, Item(Index) (default; by 1-based index, name or full
//     path), Open(Filename, UpdateLinks, ReadOnly, Format, Password, ...), Add.
//   Workbook: Name, FullName, Path, Worksheets, Sheets, Save, SaveAs(Filename,
//     FileFormat, Password, ...), Close(SaveChanges, Filename), Saved.
//   Worksheets: Count, Item(Index) (default), Add(Before, After, Count, Type).
//   Worksheet: Name, Index, Range(Cell1, Cell2), Cells,
//     UsedRange, Protect(Password, DrawingObjects, Contents, Scenarios,
//     UserInterfaceOnly), Unprotect(Password), ProtectContents, Shapes,
//     PageSetup, PrintOut(From, To, Copies, Preview, ActivePrinter,
//     PrintToFile, Collate, PrToFileName), and each control by its name
//     (CheckBox1, CommandButton1, ...) with Value, Caption, Enabled, Name.
//   Collections and cell sets are properties without parameters, indexed
//   through their default member, as the object model has them:
//   ws.Cells(8, 6), ws.Worksheets("进货"), r.Borders(9), r.Rows.Count.
//   Range: _Default (Value; with arguments, Item), Value, Value2, Formula,
//     Text, Address(RowAbsolute, ColumnAbsolute), Row, Rows, Column, Columns,
//     Count, Item(RowIndex, ColumnIndex), Cells, Offset(RowOffset,
//     ColumnOffset), End(Direction), EntireRow, EntireColumn, Hidden,
//     ClearContents, Clear, ClearComments, Locked, Interior (ColorIndex,
//     Color), Borders (Item(Index); LineStyle, Weight, ColorIndex), NumberFormat,
//     NumberFormatLocal, Select, Find(What, After, LookIn, LookAt,
//     SearchOrder, SearchDirection, MatchCase, MatchByte, SearchFormat),
//     FindNext(After), FindPrevious(After), Sort(Key1, Order1, Key2, Type,
//     Order2, Key3, Order3, Header, OrderCustom, MatchCase, Orientation,
//     SortMethod, DataOption1, DataOption2, DataOption3),
//     CopyFromRecordset(Data, MaxRows, MaxColumns), Worksheet.
//   Find returns Nothing when no cell matches. Errors are the typed API's
//   AutomationErrors, unchanged.
#pragma once

#include <memory>
#include <optional>

#include "platform/automation/dispatch.h"
#include "platform/automation/objects.h"
#include "platform/spreadsheet/application.h"

namespace till::sheet {

ObjectRef applicationObject(const std::shared_ptr<Application>& application);
ObjectRef workbookObject(const std::shared_ptr<Workbook>& workbook);
ObjectRef worksheetObject(const std::shared_ptr<Worksheet>& worksheet);
ObjectRef rangeObject(const Range& range);

// The Range behind a range object, or no value for any other object.
std::optional<Range> rangeOf(const ObjectRef& object);
// The typed objects behind by-name objects of this process, or nullptr
// for any other object (one of another process).
std::shared_ptr<Application> applicationOf(const ObjectRef& object);
std::shared_ptr<Workbook> workbookOf(const ObjectRef& object);
std::shared_ptr<Worksheet> worksheetOf(const ObjectRef& object);

// Announces the application in this process's running-object table under
// "Excel.Application" (so GetObject("", "Excel.Application") finds it), and
// every workbook it has open, now or later, under its full path (so
// GetObject(path) finds it). revokeRunningApplication() withdraws them all.
void registerRunningApplication(const std::shared_ptr<Application>& application);
void revokeRunningApplication();

}  // namespace till::sheet
