/*
 * Runs the macros of one workbook in a single script engine. The constructor sets the engine's
 * globals: the application and workbook objects, the workbook path, and a ShopClasses object that
 * a startup script hides behind a new CreateObject. Each entry point ends in runText, which looks
 * up the macro's text, runs it, and counts in running_ the macros under way, nested ones included.
 * change uses that count to skip change macros caused by a running macro. doubleClick and run set
 * their globals through SavedGlobals, so a nested run gives back the outer run's values when it
 * ends.
 */
#include "host/macro_runner.h"

#include <filesystem>

#include "platform/automation/dispatch_table.h"
#include "platform/automation/objects.h"
#include "platform/spreadsheet/by_name.h"
#include "workbook/macros.h"
#include "workbook/shop_folder.h"

namespace till::host {

namespace {

// Source name reported in the errors this file raises.
constexpr const char* kSource = "Macros";

// The classes of the library beside the workbook, for the macros' CreateObject.
class ShopClasses : public DispatchObject<ShopClasses> {
 public:
  explicit ShopClasses(std::string folder) : folder_(std::move(folder)) {}
  static const DispatchTable<ShopClasses>& dispatchTable() {
    static const auto table = DispatchTable<ShopClasses>("ShopClasses", "").method("Create", &ShopClasses::create, {"Class"});
    return table;
  }
  // Nothing when the folder holds no library or the library has no such class.
  ObjectRef create(std::string progId) {
    // The library is looked for only in the folder given at construction, which is the workbook's
    // path.
    const std::string library = folder_ + "/" + workbook::kLibraryFileName;
    if (!std::filesystem::exists(library)) return nullptr;
    return CreateObjectFrom(library, progId);
  }

 private:
  std::string folder_;
};

// Replaces the global CreateObject of the macros' Lua state.
const char* const kCreateFromShopFirst = R"lua(
local createRegistered = CreateObject
local shop = ShopClasses
ShopClasses = nil
CreateObject = function(class)
  local made = shop.Create(class)
  if made ~= Nothing then return made end
  return createRegistered(class)
end
)lua";

// Restores two globals of the Lua state when a nested run ends.
class SavedGlobals {
 public:
  SavedGlobals(script::Engine& engine, std::vector<const char*> names) : engine_(engine), names_(std::move(names)) {
    // Values are captured at construction and written back by the destructor, so they are restored
    // even when the run throws.
    for (const char* name : names_) values_.push_back(engine_.global(name));
  }
  ~SavedGlobals() {
    for (std::size_t i = 0; i < names_.size(); ++i) engine_.setGlobal(names_[i], values_[i]);
  }

 private:
  script::Engine& engine_;
  std::vector<const char*> names_;
  std::vector<Variant> values_;
};

}  // namespace

MacroRunner::MacroRunner(std::shared_ptr<sheet::Workbook> book, ObjectRef application, ObjectRef workbook)
    : book_(std::move(book)) {
  engine_.setGlobal("Application", Variant(std::move(application)));
  engine_.setGlobal("ThisWorkbook", Variant(std::move(workbook)));
  engine_.setGlobal("Pth", Variant(book_->path()));
  engine_.setGlobal("ShopClasses", Variant(ObjectRef(std::make_shared<ShopClasses>(book_->path()))));
  // Must run after ShopClasses is set, because the script reads that global into a local and then
  // clears it, leaving only the new CreateObject able to reach it.
  engine_.run(kCreateFromShopFirst, "=host");
}

MacroRunner::~MacroRunner() = default;

bool MacroRunner::has(const std::string& name) const { return book_->macro(name).has_value(); }

Variant MacroRunner::runText(const std::string& name) {
  auto text = book_->macro(name);
  // A name the workbook does not hold is raised as a spreadsheet operation failure naming the
  // macro.
  if (!text) throw AutomationError(err::kSpreadsheetOperationFailed, kSource, "the workbook has no macro " + name);
  ++running_;
  std::vector<Variant> results;
  // The counter is decremented on both the normal and the throwing path, so a failing macro does
  // not leave later change macros blocked.
  try {
    results = engine_.run(*text, "=" + name);
  } catch (...) {
    --running_;
    throw;
  }
  --running_;
  // Only the first value the script returns is used, and Empty is returned when it returns
  // nothing.
  return results.empty() ? Variant() : results.front();
}

void MacroRunner::open() {
  // Common runs before Workbook_Open, and each runs only if the workbook holds it.
  if (has(workbook::macro::kCommon)) runText(workbook::macro::kCommon);
  if (has(workbook::macro::kWorkbookOpen)) runText(workbook::macro::kWorkbookOpen);
}

void MacroRunner::change(sheet::Worksheet& sheet, const sheet::Range& target) {
  const std::string name = workbook::macro::changeMacro(sheet.name());
  // A nonzero running_ means the change came from writes made during a macro. Target and dz are
  // not saved here, so they keep these values after the run.
  if (running_ > 0 || !has(name)) return;
  engine_.setGlobal("Target", Variant(sheet::rangeObject(target)));
  engine_.setGlobal("dz", Variant(target.address()));
  runText(name);
}

bool MacroRunner::doubleClick(sheet::Worksheet& sheet, const sheet::Range& target) {
  const std::string name = workbook::macro::doubleClickMacro(sheet.name());
  if (!has(name)) return false;
  SavedGlobals saved(engine_, {"Target", "dz"});
  engine_.setGlobal("Target", Variant(sheet::rangeObject(target)));
  engine_.setGlobal("dz", Variant(target.address()));
  const Variant used = runText(name);
  // Only a Boolean true counts as using the click; a macro returning the number 1 gives false.
  return used.type() == VarType::Boolean && used.toBool();
}

Variant MacroRunner::run(const std::string& name, const std::vector<Variant>& args) {
  SavedGlobals saved(engine_, {"va1", "va2"});
  // With fewer than two arguments the remaining globals are Empty, and arguments past the second
  // are set as no global.
  engine_.setGlobal("va1", args.size() > 0 ? args[0] : Variant());
  engine_.setGlobal("va2", args.size() > 1 ? args[1] : Variant());
  return runText(name);
}

}  // namespace till::host
