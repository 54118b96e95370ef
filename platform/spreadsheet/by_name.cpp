/*
 * Exposes the spreadsheet model to late-bound automation scripts. Each Face class wraps a shared
 * model object (a Range, Worksheet, Workbook, Application or one of their parts) and answers calls
 * by name through a static FaceTable, which maps member names to getter and putter lambdas. A call
 * comes in through the Dispatch base as invokeMember; Face forwards it to its class's table, which
 * picks the getter or the putter by slot and invoke kind. Members that return objects build fresh
 * faces over the same model, so all state lives in the model and not in the faces. The public
 * functions at the end wrap and unwrap model objects, keep one face per application, and register
 * running applications and their open workbooks in the running object table so scripts can find
 * them by class or by file path.
 */
#include "platform/spreadsheet/by_name.h"

#include <cmath>
#include <functional>
#include <map>
#include <mutex>

#include "platform/automation/automation_error.h"
#include "platform/spreadsheet/internal/precision.h"
#include "platform/spreadsheet/internal/sheet_data.h"
#include "platform/spreadsheet/internal/style.h"

namespace till::sheet {
namespace {

using Args = std::span<Variant* const>;
// Bits a member gets when it has a getter: it may be called as a method or read as a property.
constexpr unsigned kGet = static_cast<unsigned>(InvokeKind::Method) | static_cast<unsigned>(InvokeKind::PropertyGet);
// Bits for a member with a putter: plain assignment and reference assignment both go to the same
// putter.
constexpr unsigned kPut = static_cast<unsigned>(InvokeKind::PropertyPut) | static_cast<unsigned>(InvokeKind::PropertyPutRef);
// Slot given to the synthetic control members of a worksheet. It is negative so it can never index
// a FaceTable's getter list, and WorksheetFace::invokeMember catches it before the table is
// reached.
constexpr int kControlSlot = -2;

// ------------------------------------------------------------------ argument helpers

const Variant& arg(Args a, size_t i) {
  // One shared missing value answers any index past the end and any null argument pointer, so
  // callers can ask for optional arguments without checking the count.
  static const Variant missing = Variant::missing();
  return i < a.size() && a[i] ? *a[i] : missing;
}
// An argument counts as given unless it is absent, null or explicitly missing; boolArg, intArg,
// textArg and optInt all use this test to decide whether to fall back.
bool given(Args a, size_t i) { return !arg(a, i).isMissing(); }
bool boolArg(Args a, size_t i, bool fallback) { return given(a, i) ? arg(a, i).toBool() : fallback; }
// Reads through toLong and narrows to int. The fallback is used only when the argument was not
// given, so an explicit Empty is still converted.
int intArg(Args a, size_t i, int fallback) { return given(a, i) ? arg(a, i).toLong() : fallback; }
std::string textArg(Args a, size_t i, std::string fallback = "") { return given(a, i) ? arg(a, i).toText() : fallback; }
// Unlike intArg, this keeps "not given" apart from every number, so the callee can apply its own
// default.
std::optional<int> optInt(Args a, size_t i) {
  if (!given(a, i)) return std::nullopt;
  return arg(a, i).toLong();
}
// The assigned value of a put is the last argument, after any index arguments, as in Item(2) = x.
// It dereferences a.back(), so a put needs at least one non-null argument.
const Variant& putValue(Args a) { return *a.back(); }

// ------------------------------------------------------------------ the table behind each face

template <typename C>
class FaceTable {
 public:
  using Getter = std::function<Variant(C&, Args)>;
  using Putter = std::function<void(C&, Args)>;

  // The table's name becomes the TypeInfo name, which also appears in read-only assignment errors.
  explicit FaceTable(std::string name) { type_.name = std::move(name); }

  // A member callable with get/call; with `put`, assignable too.
  FaceTable& member(std::string name, std::vector<std::string> params, Getter get, Putter put = nullptr,
                    ParamType result = ParamType::Variant, bool isDefault = false, bool variadic = false) {
    MemberInfo info;
    info.name = std::move(name);
    // Kinds come from which callbacks exist: a member with only a getter is read-only.
    info.kinds = (get ? kGet : 0) | (put ? kPut : 0);
    // Every parameter is recorded with type Variant; the lambdas themselves decide conversions and
    // defaults.
    for (auto& p : params) info.params.push_back({p, ParamType::Variant, true});
    info.result = result;
    info.variadic = variadic;
    // Getters, putters and members are pushed together, so the slot is both the member's position
    // and its index into getters_ and putters_.
    info.slot = int(getters_.size());
    // The default member takes dispatch id 0 and the others take their position plus one, so a
    // non-default third member gets id 3 whether or not an earlier member was the default.
    info.dispid = isDefault ? 0 : int(type_.members.size()) + 1;
    getters_.push_back(std::move(get));
    putters_.push_back(std::move(put));
    type_.members.push_back(std::move(info));
    return *this;
  }
  // A method: called, never read as a property (scripts tell the two apart).
  FaceTable& method(std::string name, std::vector<std::string> params, Getter fn, ParamType result = ParamType::Variant,
                    bool variadic = false) {
    // Registers through member with no putter, then narrows the kinds so the entry can be called
    // but not read as a property.
    member(std::move(name), std::move(params), std::move(fn), nullptr, result, false, variadic);
    type_.members.back().kinds = static_cast<unsigned>(InvokeKind::Method);
    return *this;
  }
  const TypeInfo& type() const { return type_; }
  // Dispatches by the requested kind alone: both put kinds go to the putter and every other kind
  // goes to the getter. m.kinds is not consulted here.
  Variant invoke(C& self, const MemberInfo& m, InvokeKind kind, Args args) const {
    bool put = kind == InvokeKind::PropertyPut || kind == InvokeKind::PropertyPutRef;
    if (put) {
      // A getter-only member has a null putter in its slot, so assigning to it raises an
      // automation error that names the property.
      if (!putters_[m.slot])
        throw AutomationError(err::kObjectDoesNotSupport, type_.name, "Can't assign to read-only property " + m.name);
      putters_[m.slot](self, args);
      // A successful put answers Empty.
      return Variant();
    }
    return getters_[m.slot](self, args);
  }

 private:
  TypeInfo type_;
  // Parallel to type_.members by slot. An entry is null where the member has no getter or no
  // putter.
  std::vector<Getter> getters_;
  std::vector<Putter> putters_;
};

// Bridges the Dispatch base to a class's static table. C must provide a static table() returning
// FaceTable<C> and must derive from Face<C>, which is what makes the static_cast in invokeMember
// valid.
template <typename C>
class Face : public Dispatch {
 public:
  // Every instance of C shares one TypeInfo, built once on first use by table().
  const TypeInfo& typeInfo() const override { return C::table().type(); }

 protected:
  Variant invokeMember(const MemberInfo& member, InvokeKind kind, Args args) override {
    return C::table().invoke(static_cast<C&>(*this), member, kind, args);
  }
};

// Wraps a newly made T, constructed from the forwarded arguments, as an object Variant; each call
// makes a fresh face.
template <typename T, typename... A>
Variant object(A&&... a) {
  return Variant(ObjectRef(std::make_shared<T>(std::forward<A>(a)...)));
}

// ------------------------------------------------------------------ Range and its parts

class RangeFace;
// Declared ahead because the part faces and RangeFace's own members need them before RangeFace is
// complete.
Variant rangeVariant(const Range& r);
Range rangeArg(Worksheet& sheet, const Variant& v);

// Exposes the fill of a range; reads and writes go straight to the Range it holds.
class InteriorFace : public Face<InteriorFace> {
 public:
  explicit InteriorFace(Range r) : range(std::move(r)) {}
  Range range;
  static const FaceTable<InteriorFace>& table() {
    // A Color put is read as a double and cast to a 32-bit integer, while a ColorIndex put goes
    // through toLong.
    static const auto t = FaceTable<InteriorFace>("Interior")
        .member("ColorIndex", {}, [](InteriorFace& s, Args) { return s.range.interiorColorIndex(); },
                [](InteriorFace& s, Args a) { s.range.setInteriorColorIndex(putValue(a).toLong()); })
        .member("Color", {}, [](InteriorFace& s, Args) { return s.range.interiorColor(); },
                [](InteriorFace& s, Args a) { s.range.setInteriorColor(std::int32_t(putValue(a).toDouble())); });
    return t;
  }
};

class BorderFace : public Face<BorderFace> {
 public:
  BorderFace(Range r, std::vector<int> i) : range(std::move(r)), indexes(std::move(i)) {}
  Range range;
  std::vector<int> indexes;  // one for Borders(i); all edges and insides for Borders
  template <typename Read>
  Variant read(Read r) {
    std::optional<Variant> first;
    for (int i : indexes) {
      Variant v = r(i);
      if (!first) first = v;
      else if (!first->sameAs(v)) return Variant::null();
    }
    return *first;
  }
  static const FaceTable<BorderFace>& table() {
    // Every put writes the same converted value to each index in indexes, so Borders.LineStyle = x
    // sets all six borders.
    static const auto t = FaceTable<BorderFace>("Border")
        .member("LineStyle", {}, [](BorderFace& s, Args) { return s.read([&](int i) { return s.range.borderLineStyle(i); }); },
                [](BorderFace& s, Args a) { for (int i : s.indexes) s.range.setBorderLineStyle(i, putValue(a).toLong()); })
        .member("Weight", {}, [](BorderFace& s, Args) { return s.read([&](int i) { return s.range.borderWeight(i); }); },
                [](BorderFace& s, Args a) { for (int i : s.indexes) s.range.setBorderWeight(i, putValue(a).toLong()); })
        .member("ColorIndex", {}, [](BorderFace& s, Args) { return s.read([&](int i) { return s.range.borderColorIndex(i); }); },
                [](BorderFace& s, Args a) { for (int i : s.indexes) s.range.setBorderColorIndex(i, putValue(a).toLong()); })
        .member("Item", {"Index"}, [](BorderFace& s, Args a) {
          // Called without an index the collection stands for itself: Workbooks().Open(...).
          if (!given(a, 0)) return Variant(s.shared_from_this());
          // Item(i) narrows to a single border index of the same range; the index is passed on as
          // given.
          return object<BorderFace>(s.range, std::vector<int>{arg(a, 0).toLong()});
        }, nullptr, ParamType::Object, true);
    return t;
  }
};

// Reads rows from an automation recordset by member name (EOF, Fields, MoveNext).
class DispatchRecords : public RecordSource {
 public:
  // Fields and its Count are read once, here. A recordset whose Fields is not an object fails at
  // construction with an object-not-set error.
  explicit DispatchRecords(ObjectRef rs) : rs_(std::move(rs)) {
    fields_ = rs_->get("Fields").object();
    if (!fields_) raiseError(err::kObjectNotSet, "Range.CopyFromRecordset");
    count_ = fields_->get("Count").toLong();
  }
  int fieldCount() const override { return count_; }
  // EOF is asked afresh on every call, since MoveNext changes it.
  bool atEnd() const override { return rs_->get("EOF").toBool(); }
  Variant value(int field) const override {
    // Each field is fetched by index through Fields.Item. A field object yields its Value
    // property; a plain value returned by Item is used as it is.
    Variant f = fields_->get("Item", {Variant(std::int32_t(field))});
    return f.isObject() && f.object() ? f.object()->get("Value") : f;
  }
  void moveNext() override { rs_->call("MoveNext"); }

 private:
  ObjectRef rs_, fields_;
  int count_ = 0;
};

// Exposes a Range. The same class also serves as the Rows and Columns collections, told apart by
// countBy, which changes only Count and one-argument Item.
class RangeFace : public Face<RangeFace> {
 public:
  // `countBy`: 0 cells, 1 rows, 2 columns (a Rows or Columns collection counts those).
  RangeFace(Range r, int countBy = 0) : range(std::move(r)), countBy(countBy) {}
  Range range;
  int countBy;

  // Addresses given as text to Find, Sort and the like are resolved against this sheet.
  Worksheet& sheet() { return range.worksheet(); }

  // With one argument, Rows and Columns index relative to the first area. For B3:D6, Rows(2) gives
  // 3 + 2 - 1 = row 4, so B4:D4, and Columns(2) gives 2 + 2 - 1 = column 3, so C3:C6. A plain
  // range passes the index to Range::item.
  Variant item(Args a) {
    if (!given(a, 1)) {
      const Variant& index = arg(a, 0);
      if (countBy == 1) {
        Area f = range.firstArea();
        int r = f.top + index.toLong() - 1;
        return rangeVariant(Range(range.sheetPtr(), {{r, f.left, r, f.right}}));
      }
      if (countBy == 2) {
        Area f = range.firstArea();
        int c = f.left + index.toLong() - 1;
        return rangeVariant(Range(range.sheetPtr(), {{f.top, c, f.bottom, c}}));
      }
      return rangeVariant(range.item(index.toLong()));
    }
    // With two arguments, row and column go to Range::item whatever countBy says.
    return rangeVariant(range.item(arg(a, 0).toLong(), arg(a, 1).toLong()));
  }

  // Maps the positional Find arguments onto FindArgs. MatchByte and SearchFormat (indexes 7 and 8)
  // are accepted but not read.
  Variant find(Args a) {
    FindArgs f;
    f.what = arg(a, 0);
    // After may be a Range object or address text; only its top-left cell is used.
    if (given(a, 1)) f.after = rangeArg(sheet(), arg(a, 1)).firstArea().topLeft();
    // LookIn, LookAt and SearchOrder stay unset when not given, leaving their defaults to
    // Range::find, while SearchDirection defaults here to next.
    f.lookIn = optInt(a, 2);
    f.lookAt = optInt(a, 3);
    f.searchOrder = optInt(a, 4);
    f.searchDirection = intArg(a, 5, xl::kNext);
    // MatchCase is set only when given; otherwise FindArgs keeps its own default.
    if (given(a, 6)) f.matchCase = arg(a, 6).toBool();
    auto hit = range.find(f);
    // No match answers Nothing rather than raising, so scripts can test the result with Is
    // Nothing.
    return hit ? rangeVariant(*hit) : Variant::nothing();
  }

  // Shared by FindNext and FindPrevious: previous picks the direction, and After, when given, is
  // reduced to its top-left cell.
  Variant findNext(Args a, bool previous) {
    std::optional<CellRef> after;
    if (given(a, 0)) after = rangeArg(sheet(), arg(a, 0)).firstArea().topLeft();
    auto hit = previous ? range.findPrevious(after) : range.findNext(after);
    return hit ? rangeVariant(*hit) : Variant::nothing();
  }

  void sort(Args a) {
    SortArgs s;
    // A key that is missing or Empty means no key at that level. Otherwise, like After in Find,
    // the key is reduced to the top-left cell of a range or address.
    auto key = [&](size_t i) -> std::optional<CellRef> {
      if (!given(a, i) || arg(a, i).isEmpty()) return std::nullopt;
      return rangeArg(sheet(), arg(a, i)).firstArea().topLeft();
    };
    s.key1 = key(0);
    // Unset options fall back to ascending orders, no header, custom order 1, case-insensitive
    // matching and top-to-bottom orientation.
    s.order1 = intArg(a, 1, xl::kAscending);
    // Positions follow the parameter list: index 3 is Type, which is not read, so Order2 sits at 4
    // and Key3 at 5.
    s.key2 = key(2);
    s.order2 = intArg(a, 4, xl::kAscending);
    s.key3 = key(5);
    s.order3 = intArg(a, 6, xl::kAscending);
    s.header = intArg(a, 7, xl::kNo);
    s.orderCustom = intArg(a, 8, 1);
    s.matchCase = boolArg(a, 9, false);
    s.orientation = intArg(a, 10, xl::kTopToBottom);
    s.sortMethod = intArg(a, 11, xl::kPinYin);
    s.dataOption1 = intArg(a, 12, 0);
    s.dataOption2 = intArg(a, 13, 0);
    s.dataOption3 = intArg(a, 14, 0);
    range.sort(s);
  }

  Variant copyFromRecordset(Args a) {
    const Variant& data = arg(a, 0);
    // Data must be a non-null object; anything else is a type mismatch, raised before any row is
    // read.
    if (!data.isObject() || !data.object()) raiseError(err::kTypeMismatch, "Range.CopyFromRecordset");
    // MaxRows and MaxColumns default to 0 when not given and are passed on unchanged to
    // Range::copyFromRecordset.
    long maxRows = given(a, 1) ? arg(a, 1).toLong() : 0;
    int maxColumns = given(a, 2) ? arg(a, 2).toLong() : 0;
    // A model-side RecordSource is used directly; any other object is read through its automation
    // members by DispatchRecords.
    if (auto* direct = dynamic_cast<RecordSource*>(data.object().get()))
      return Variant(std::int32_t(range.copyFromRecordset(*direct, maxRows, maxColumns)));
    DispatchRecords records(data.object());
    return Variant(std::int32_t(range.copyFromRecordset(records, maxRows, maxColumns)));
  }

  // Count for the three roles: rows for a Rows collection, columns for a Columns collection,
  // otherwise cells.
  long countOf() const {
    if (countBy == 1) return range.rowCount();
    if (countBy == 2) return range.columnCount();
    return range.count();
  }

  static const FaceTable<RangeFace>& table() {
    // _Default with an index acts as Item, so r(2, 3) yields that cell's range object and r(2, 3)
    // = x writes its value. Without an index it reads or writes the whole range's Value.
    static const auto t = FaceTable<RangeFace>("Range")
        .member("_Default", {"RowIndex", "ColumnIndex"},
                [](RangeFace& s, Args a) { return given(a, 0) ? s.item(a) : s.range.value(); },
                [](RangeFace& s, Args a) {
                  // The put goes through the object item returns. Every branch of item builds a
                  // RangeFace, so rangeOf finds a range here.
                  if (given(a, 0)) rangeOf(s.item(a).object())->setValue(putValue(a));
                  else s.range.setValue(putValue(a));
                }, ParamType::Variant, true)
        .member("Value", {}, [](RangeFace& s, Args) { return s.range.value(); },
                [](RangeFace& s, Args a) { s.range.setValue(putValue(a)); })
        .member("Value2", {}, [](RangeFace& s, Args) { return s.range.value(); },
                [](RangeFace& s, Args a) { s.range.setValue(putValue(a)); })
        .member("Formula", {}, [](RangeFace& s, Args) { return s.range.formula(); },
                [](RangeFace& s, Args a) { s.range.setFormula(putValue(a)); })
        .member("Text", {}, [](RangeFace& s, Args) { return Variant(s.range.text()); }, nullptr, ParamType::String)
        .member("Address", {"RowAbsolute", "ColumnAbsolute", "ReferenceStyle", "External", "RelativeTo"},
                [](RangeFace& s, Args a) {
                  // Only RowAbsolute and ColumnAbsolute are read, both defaulting to absolute; the
                  // other Address arguments are accepted but not read.
                  return Variant(s.range.address(boolArg(a, 0, true), boolArg(a, 1, true)));
                }, nullptr, ParamType::String)
        .member("Row", {}, [](RangeFace& s, Args) { return Variant(std::int32_t(s.range.row())); }, nullptr, ParamType::Long)
        .member("Column", {}, [](RangeFace& s, Args) { return Variant(std::int32_t(s.range.column())); }, nullptr, ParamType::Long)
        .member("Rows", {}, [](RangeFace& s, Args) { return object<RangeFace>(s.range, 1); }, nullptr, ParamType::Object)
        .member("Columns", {}, [](RangeFace& s, Args) { return object<RangeFace>(s.range, 2); }, nullptr, ParamType::Object)
        .member("Count", {}, [](RangeFace& s, Args) { return Variant(std::int32_t(s.countOf())); }, nullptr, ParamType::Long)
        .member("Item", {"RowIndex", "ColumnIndex"}, [](RangeFace& s, Args a) { return s.item(a); },
                [](RangeFace& s, Args a) { rangeOf(s.item(a).object())->setValue(putValue(a)); }, ParamType::Object)
        .member("Cells", {}, [](RangeFace& s, Args) { return rangeVariant(s.range); }, nullptr, ParamType::Object)
        .method("Offset", {"RowOffset", "ColumnOffset"}, [](RangeFace& s, Args a) {
          // Missing offsets count as 0, so Offset(1) shifts by one row only.
          return rangeVariant(s.range.offset(intArg(a, 0, 0), intArg(a, 1, 0)));
        }, ParamType::Object)
        .method("End", {"Direction"}, [](RangeFace& s, Args a) { return rangeVariant(s.range.end(arg(a, 0).toLong())); },
                ParamType::Object)
        .member("EntireRow", {}, [](RangeFace& s, Args) { return rangeVariant(s.range.entireRow()); }, nullptr, ParamType::Object)
        .member("EntireColumn", {}, [](RangeFace& s, Args) { return rangeVariant(s.range.entireColumn()); }, nullptr, ParamType::Object)
        .member("Hidden", {}, [](RangeFace& s, Args) { return Variant(s.range.hidden()); },
                [](RangeFace& s, Args a) { s.range.setHidden(putValue(a).toBool()); }, ParamType::Boolean)
        .method("ClearContents", {}, [](RangeFace& s, Args) { s.range.clearContents(); return Variant(true); })
        .method("Clear", {}, [](RangeFace& s, Args) { s.range.clear(); return Variant(true); })
        .method("ClearComments", {}, [](RangeFace& s, Args) { s.range.clearComments(); return Variant(); })
        .member("Locked", {}, [](RangeFace& s, Args) { return Variant(s.range.locked()); },
                [](RangeFace& s, Args a) { s.range.setLocked(putValue(a).toBool()); })
        .member("Interior", {}, [](RangeFace& s, Args) { return object<InteriorFace>(s.range); }, nullptr, ParamType::Object)
        .member("Borders", {}, [](RangeFace& s, Args) {
          // Borders with no index covers the four outer edges and both inside lines, so a read
          // agrees only when all six match.
          return object<BorderFace>(s.range, std::vector<int>{xl::kEdgeLeft, xl::kEdgeTop, xl::kEdgeBottom, xl::kEdgeRight,
                                                              xl::kInsideVertical, xl::kInsideHorizontal});
        }, nullptr, ParamType::Object)
        .member("NumberFormat", {}, [](RangeFace& s, Args) { return s.range.numberFormat(); },
                [](RangeFace& s, Args a) { s.range.setNumberFormat(putValue(a).toText()); })
        .member("NumberFormatLocal", {}, [](RangeFace& s, Args) { return s.range.numberFormatLocal(); },
                [](RangeFace& s, Args a) { s.range.setNumberFormatLocal(putValue(a).toText()); })
        .method("Select", {}, [](RangeFace& s, Args) { s.range.select(); return Variant(true); })
        .method("Find", {"What", "After", "LookIn", "LookAt", "SearchOrder", "SearchDirection", "MatchCase", "MatchByte", "SearchFormat"},
                [](RangeFace& s, Args a) { return s.find(a); }, ParamType::Object)
        .method("FindNext", {"After"}, [](RangeFace& s, Args a) { return s.findNext(a, false); }, ParamType::Object)
        .method("FindPrevious", {"After"}, [](RangeFace& s, Args a) { return s.findNext(a, true); }, ParamType::Object)
        .method("Sort", {"Key1", "Order1", "Key2", "Type", "Order2", "Key3", "Order3", "Header", "OrderCustom", "MatchCase",
                         "Orientation", "SortMethod", "DataOption1", "DataOption2", "DataOption3"},
                [](RangeFace& s, Args a) { s.sort(a); return Variant(true); })
        .method("CopyFromRecordset", {"Data", "MaxRows", "MaxColumns"},
                [](RangeFace& s, Args a) { return s.copyFromRecordset(a); }, ParamType::Long)
        .member("Worksheet", {}, [](RangeFace& s, Args) { return Variant(worksheetObject(s.range.sheetPtr())); },
                nullptr, ParamType::Object);
    return t;
  }
};

// Each call makes a new face with countBy 0, so members such as Cells reached from a Rows or
// Columns collection count cells again.
Variant rangeVariant(const Range& r) { return object<RangeFace>(r); }

// Accepts a Range object or address text. Any other object is a type mismatch, and a non-object is
// read as an address on the given sheet.
Range rangeArg(Worksheet& sheet, const Variant& v) {
  if (v.isObject()) {
    if (auto r = rangeOf(v.object())) return *r;
    raiseError(err::kTypeMismatch, "Range");
  }
  return sheet.range(v.toText());
}

// ------------------------------------------------------------------ Worksheet and its parts

class ControlFace : public Face<ControlFace> {
 public:
  // Holds only the sheet and the control name. Every member looks the control up anew through
  // sheet->control(name), so the face sees later changes.
  ControlFace(std::shared_ptr<Worksheet> s, std::string n) : sheet(std::move(s)), name(std::move(n)) {}
  std::shared_ptr<Worksheet> sheet;
  std::string name;
  Control& control() { return sheet->control(name); }
  static const FaceTable<ControlFace>& table() {
    static const auto t = FaceTable<ControlFace>("Control")
        .member("Value", {}, [](ControlFace& s, Args) { return s.control().value; },
                [](ControlFace& s, Args a) {
                  Control& c = s.control();
                  // Command buttons keep the assigned value as given; every other control kind
                  // stores it coerced to Boolean.
                  c.value = c.kind == ControlKind::CommandButton ? putValue(a) : Variant(putValue(a).toBool());
                  s.sheet->data();  // the sheet stays; the workbook notes the change
                  // Change tracking is updated only when the sheet belongs to a workbook; the
                  // Caption and Enabled putters do the same.
                  if (s.sheet->workbook()) s.sheet->workbook()->markDirty();
                }, ParamType::Variant, true)
        .member("Caption", {}, [](ControlFace& s, Args) { return Variant(s.control().caption); },
                [](ControlFace& s, Args a) {
                  s.control().caption = putValue(a).toText();
                  if (s.sheet->workbook()) s.sheet->workbook()->markDirty();
                }, ParamType::String)
        .member("Enabled", {}, [](ControlFace& s, Args) { return Variant(s.control().enabled); },
                [](ControlFace& s, Args a) {
                  s.control().enabled = putValue(a).toBool();
                  if (s.sheet->workbook()) s.sheet->workbook()->markDirty();
                }, ParamType::Boolean)
        .member("Name", {}, [](ControlFace& s, Args) { return Variant(s.name); }, nullptr, ParamType::String);
    return t;
  }
};

class ShapeFace : public Face<ShapeFace> {
 public:
  // Refers to a shape by name only, and each access looks the shape up on the sheet.
  ShapeFace(std::shared_ptr<Worksheet> s, std::string n) : sheet(std::move(s)), name(std::move(n)) {}
  std::shared_ptr<Worksheet> sheet;
  std::string name;
  static const FaceTable<ShapeFace>& table() {
    static const auto t = FaceTable<ShapeFace>("Shape")
        .member("Visible", {}, [](ShapeFace& s, Args) {
          // msoTrue is -1, msoFalse 0.
          return Variant(std::int32_t(s.sheet->shape(s.name).visible ? -1 : 0));
        }, [](ShapeFace& s, Args a) {
          // Any truthy value shows the shape; reads report it as a Long, as noted above.
          s.sheet->shape(s.name).visible = putValue(a).toBool();
          if (s.sheet->workbook()) s.sheet->workbook()->markDirty();
        }, ParamType::Long)
        .member("Name", {}, [](ShapeFace& s, Args) { return Variant(s.name); }, nullptr, ParamType::String);
    return t;
  }
};

class ShapesFace : public Face<ShapesFace> {
 public:
  explicit ShapesFace(std::shared_ptr<Worksheet> s) : sheet(std::move(s)) {}
  std::shared_ptr<Worksheet> sheet;
  static const FaceTable<ShapesFace>& table() {
    static const auto t = FaceTable<ShapesFace>("Shapes")
        .member("Item", {"Index"}, [](ShapesFace& s, Args a) {
          // Called without an index the collection stands for itself: Workbooks().Open(...).
          if (!given(a, 0)) return Variant(s.shared_from_this());
          // A string index finds a shape by name; anything else is taken as a 1-based position in
          // the order shapes() iterates.
          const Variant& index = arg(a, 0);
          std::string name;
          if (index.isString()) {
            s.sheet->shape(index.string());  // 1004 when there is none
            name = index.string();
            // The face gets the stored spelling of the name: the loop replaces the typed name with
            // each key namesEqual matches, so the last such key wins.
            for (const auto& [n, shape] : s.sheet->shapes())
              if (namesEqual(n, name)) name = n;
          } else {
            int i = index.toLong();
            // Positions run from 1 to the shape count; 0, negatives and larger values raise
            // subscript out of range.
            if (i < 1 || i > int(s.sheet->shapes().size()))
              throw AutomationError(err::kSubscriptOutOfRange, "Shapes", "Subscript out of range");
            // Item(2) takes std::next(begin, 1), the second shape in iteration order.
            name = std::next(s.sheet->shapes().begin(), i - 1)->first;
          }
          return object<ShapeFace>(s.sheet, name);
        }, nullptr, ParamType::Object, true)
        .member("Count", {}, [](ShapesFace& s, Args) { return Variant(std::int32_t(s.sheet->shapes().size())); },
                nullptr, ParamType::Long);
    return t;
  }
};

class PageSetupFace : public Face<PageSetupFace> {
 public:
  explicit PageSetupFace(std::shared_ptr<Worksheet> s) : sheet(std::move(s)) {}
  std::shared_ptr<Worksheet> sheet;
  static const FaceTable<PageSetupFace>& table() {
    static const auto t = FaceTable<PageSetupFace>("PageSetup")
        .member("BlackAndWhite", {}, [](PageSetupFace& s, Args) { return Variant(s.sheet->pageSetup().blackAndWhite); },
                [](PageSetupFace& s, Args a) {
                  s.sheet->pageSetup().blackAndWhite = putValue(a).toBool();
                  if (s.sheet->workbook()) s.sheet->workbook()->markDirty();
                }, ParamType::Boolean);
    return t;
  }
};

class WorksheetFace : public Face<WorksheetFace> {
 public:
  // Wraps a shared Worksheet. worksheetObject makes a new face on each call, so faces are not
  // cached per sheet, but each face's control cache lives as long as the face.
  explicit WorksheetFace(std::shared_ptr<Worksheet> s) : sheet(std::move(s)) {}
  std::shared_ptr<Worksheet> sheet;

  // Controls are members of the sheet by their names (CheckBox1, ...).
  const MemberInfo* findMember(std::string_view name) const override {
    // Declared members are looked up first, so a control with the same name as a member such as
    // Name is shadowed by that member.
    if (const MemberInfo* m = typeInfo().find(name)) return m;
    if (!sheet->hasControl(std::string(name))) return nullptr;
    // findMember is const yet fills a cache, hence the mutable map and the lock around it for
    // lookups from several threads.
    std::lock_guard lock(mutex_);
    // std::map keeps node addresses stable, so the returned pointer stays valid as more controls
    // are added. Each name's entry is created once and refilled on later lookups.
    auto& m = controlMembers_[std::string(name)];
    m.name = std::string(name);
    // Only get kinds are set, so the control object can be read but the member cannot be assigned.
    m.kinds = kGet;
    m.result = ParamType::Object;
    m.slot = kControlSlot;
    return &m;
  }

  // Range("A1") takes a single address as text. Range(c1, c2) accepts a Range object or an address
  // for each corner and asks the sheet for the span between them.
  Variant rangeOf2(Args a) {
    if (!given(a, 1)) return rangeVariant(sheet->range(arg(a, 0).toText()));
    return rangeVariant(sheet->range(rangeArg(*sheet, arg(a, 0)), rangeArg(*sheet, arg(a, 1))));
  }

  static const FaceTable<WorksheetFace>& table() {
    static const auto t = FaceTable<WorksheetFace>("_Worksheet")
        .member("Name", {}, [](WorksheetFace& s, Args) { return Variant(s.sheet->name()); },
                [](WorksheetFace& s, Args a) { s.sheet->setName(putValue(a).toText()); }, ParamType::String)
        .member("Index", {}, [](WorksheetFace& s, Args) { return Variant(std::int32_t(s.sheet->index())); }, nullptr, ParamType::Long)
        .member("Range", {"Cell1", "Cell2"}, [](WorksheetFace& s, Args a) { return s.rangeOf2(a); }, nullptr, ParamType::Object)
        .member("Cells", {}, [](WorksheetFace& s, Args) {
          // Cells covers the whole sheet, rows 1 to kMaxRows and columns 1 to kMaxColumns.
          return rangeVariant(Range(s.sheet, {Area{1, 1, kMaxRows, kMaxColumns}}));
        }, nullptr, ParamType::Object)
        .member("UsedRange", {}, [](WorksheetFace& s, Args) { return rangeVariant(s.sheet->usedRange()); }, nullptr, ParamType::Object)
        .method("Protect", {"Password", "DrawingObjects", "Contents", "Scenarios", "UserInterfaceOnly"},
                [](WorksheetFace& s, Args a) {
                  // Password defaults to empty text; DrawingObjects, Contents and Scenarios
                  // default to True and UserInterfaceOnly to False, passed in that order.
                  s.sheet->protect({textArg(a, 0), boolArg(a, 1, true), boolArg(a, 2, true), boolArg(a, 3, true),
                                    boolArg(a, 4, false)});
                  return Variant();
                })
        .method("Unprotect", {"Password"}, [](WorksheetFace& s, Args a) { s.sheet->unprotect(textArg(a, 0)); return Variant(); })
        .member("ProtectContents", {}, [](WorksheetFace& s, Args) { return Variant(s.sheet->protectContents()); },
                nullptr, ParamType::Boolean)
        .member("Shapes", {}, [](WorksheetFace& s, Args) { return object<ShapesFace>(s.sheet); }, nullptr, ParamType::Object)
        .member("PageSetup", {}, [](WorksheetFace& s, Args) { return object<PageSetupFace>(s.sheet); }, nullptr, ParamType::Object)
        .method("PrintOut", {"From", "To", "Copies", "Preview", "ActivePrinter", "PrintToFile", "Collate", "PrToFileName", "IgnorePrintAreas"},
                [](WorksheetFace& s, Args a) {
                  PrintOptions o;
                  // From and To stay unset when not given; Copies defaults to 1 and Collate to
                  // True.
                  o.from = optInt(a, 0);
                  o.to = optInt(a, 1);
                  o.copies = intArg(a, 2, 1);
                  o.preview = boolArg(a, 3, false);
                  o.activePrinter = textArg(a, 4);
                  // A file name is set only when PrintToFile is True. PrToFileName at index 7
                  // wins; otherwise the sheet name plus .pdf is used, so a sheet named Data prints
                  // to Data.pdf.
                  if (boolArg(a, 5, false)) o.printToFile = textArg(a, 7, s.sheet->name() + ".pdf");
                  o.collate = boolArg(a, 6, true);
                  s.sheet->printOut(o);
                  return Variant();
                })
        .method("Select", {"Replace"}, [](WorksheetFace&, Args) { return Variant(); });
    return t;
  }

 protected:
  // Control members carry kControlSlot and are answered here with a fresh ControlFace; all other
  // members go through the table.
  Variant invokeMember(const MemberInfo& member, InvokeKind kind, Args args) override {
    if (member.slot == kControlSlot) return object<ControlFace>(sheet, member.name);
    return Face<WorksheetFace>::invokeMember(member, kind, args);
  }

 private:
  // Guards controlMembers_, which findMember fills lazily.
  mutable std::mutex mutex_;
  // Synthetic members for controls, keyed by the name as asked; entries are never erased.
  mutable std::map<std::string, MemberInfo> controlMembers_;
};

// ------------------------------------------------------------------ Workbook, collections, Application

class WorksheetsFace : public Face<WorksheetsFace> {
 public:
  explicit WorksheetsFace(std::shared_ptr<Workbook> b) : book(std::move(b)) {}
  std::shared_ptr<Workbook> book;
  static const FaceTable<WorksheetsFace>& table() {
    static const auto t = FaceTable<WorksheetsFace>("Sheets")
        .member("Item", {"Index"}, [](WorksheetsFace& s, Args a) {
          // Called without an index the collection stands for itself: Workbooks().Open(...).
          if (!given(a, 0)) return Variant(s.shared_from_this());
          // A string index looks a sheet up by name and any other index by number through toLong;
          // handling of unknown sheets is left to Workbook::worksheet.
          const Variant& index = arg(a, 0);
          auto sheet = index.isString() ? s.book->worksheet(index.string()) : s.book->worksheet(index.toLong());
          return Variant(worksheetObject(sheet));
        }, nullptr, ParamType::Object, true)
        .member("Count", {}, [](WorksheetsFace& s, Args) { return Variant(std::int32_t(s.book->worksheetCount())); },
                nullptr, ParamType::Long)
        .method("Add", {"Before", "After", "Count", "Type"}, [](WorksheetsFace& s, Args) {
          // Add ignores Before, After, Count and Type and adds one sheet wherever addWorksheet
          // puts it.
          return Variant(worksheetObject(s.book->addWorksheet()));
        }, ParamType::Object);
    return t;
  }
};

class WorkbookFace : public Face<WorkbookFace> {
 public:
  explicit WorkbookFace(std::shared_ptr<Workbook> b) : book(std::move(b)) {}
  std::shared_ptr<Workbook> book;
  static const FaceTable<WorkbookFace>& table() {
    // Worksheets and Sheets both return a WorksheetsFace over the same book.
    static const auto t = FaceTable<WorkbookFace>("_Workbook")
        .member("Name", {}, [](WorkbookFace& s, Args) { return Variant(s.book->name()); }, nullptr, ParamType::String)
        .member("FullName", {}, [](WorkbookFace& s, Args) { return Variant(s.book->fullName()); }, nullptr, ParamType::String)
        .member("Path", {}, [](WorkbookFace& s, Args) { return Variant(s.book->path()); }, nullptr, ParamType::String)
        .member("Worksheets", {}, [](WorkbookFace& s, Args) { return object<WorksheetsFace>(s.book); }, nullptr, ParamType::Object)
        .member("Sheets", {}, [](WorkbookFace& s, Args) { return object<WorksheetsFace>(s.book); }, nullptr, ParamType::Object)
        .method("Save", {}, [](WorkbookFace& s, Args) { s.book->save(); return Variant(); })
        .method("SaveAs", {"Filename", "FileFormat", "Password", "WriteResPassword", "ReadOnlyRecommended", "CreateBackup",
                           "AccessMode", "ConflictResolution", "AddToMru", "TextCodepage", "TextVisualLayout", "Local"},
                [](WorkbookFace& s, Args a) {
                  // Only Filename (index 0) and Password (index 2) reach saveAs; the other options
                  // are accepted but not read.
                  s.book->saveAs(arg(a, 0).toText(), textArg(a, 2));
                  return Variant();
                })
        .method("Close", {"SaveChanges", "Filename", "RouteWorkbook"}, [](WorkbookFace& s, Args a) {
          // SaveChanges defaults to False. When it is True, a given Filename saves under that
          // name, otherwise the book saves in place. The book is closed in every case.
          if (boolArg(a, 0, false)) {
            if (given(a, 1)) s.book->saveAs(arg(a, 1).toText());
            else s.book->save();
          }
          s.book->close();
          return Variant();
        })
        .member("Saved", {}, [](WorkbookFace& s, Args) { return Variant(s.book->saved()); }, nullptr, ParamType::Boolean);
    return t;
  }
};

class WorkbooksFace : public Face<WorkbooksFace> {
 public:
  explicit WorkbooksFace(std::shared_ptr<Application> a) : app(std::move(a)) {}
  std::shared_ptr<Application> app;
  static const FaceTable<WorkbooksFace>& table() {
    static const auto t = FaceTable<WorkbooksFace>("Workbooks")
        .member("Item", {"Index"}, [](WorkbooksFace& s, Args a) {
          // Called without an index the collection stands for itself: Workbooks().Open(...).
          if (!given(a, 0)) return Variant(s.shared_from_this());
          const Variant& index = arg(a, 0);
          // A numeric index goes straight to Application::workbook; a name that matches no open
          // book raises subscript out of range here.
          if (!index.isString()) return Variant(workbookObject(s.app->workbook(index.toLong())));
          auto book = s.app->workbook(index.string());
          if (!book) throw AutomationError(err::kSubscriptOutOfRange, "Workbooks", "Subscript out of range");
          return Variant(workbookObject(book));
        }, nullptr, ParamType::Object, true)
        .member("Count", {}, [](WorkbooksFace& s, Args) { return Variant(std::int32_t(s.app->workbookCount())); },
                nullptr, ParamType::Long)
        .method("Open", {"Filename", "UpdateLinks", "ReadOnly", "Format", "Password", "WriteResPassword",
                         "IgnoreReadOnlyRecommended", "Origin", "Delimiter", "Editable", "Notify", "Converter",
                         "AddToMru", "Local", "CorruptLoad"},
                [](WorkbooksFace& s, Args a) {
                  // Filename, Password (index 4) and ReadOnly (index 2, default False) reach
                  // openWorkbook; the other Open options are accepted but not read.
                  auto book = s.app->openWorkbook(arg(a, 0).toText(), textArg(a, 4), boolArg(a, 2, false));
                  return Variant(workbookObject(book));
                }, ParamType::Object)
        .method("Add", {"Template"}, [](WorkbooksFace& s, Args) { return Variant(workbookObject(s.app->addWorkbook())); },
                ParamType::Object);
    return t;
  }
};

class WorksheetFunctionFace : public Face<WorksheetFunctionFace> {
 public:
  // Holds the application, whose count, countA and max evaluate range arguments.
  explicit WorksheetFunctionFace(std::shared_ptr<Application> a) : app(std::move(a)) {}
  std::shared_ptr<Application> app;

  // The arguments given, ranges apart from plain values.
  struct Arguments {
    std::vector<Range> ranges;
    std::vector<Variant> values;
  };
  // Missing arguments are skipped. Range objects go to ranges, any other object is a type
  // mismatch, and every non-object value goes to values.
  static Arguments split(Args a) {
    Arguments out;
    for (size_t i = 0; i < a.size(); ++i) {
      const Variant& v = arg(a, i);
      if (v.isMissing()) continue;
      if (!v.isObject()) {
        out.values.push_back(v);
        continue;
      }
      auto r = rangeOf(v.object());
      if (!r) raiseError(err::kTypeMismatch, "WorksheetFunction");
      out.ranges.push_back(*r);
    }
    return out;
  }
  // A plain value counts as a number when it is one or holds one; True is 1.
  static std::optional<double> plainNumber(const Variant& v) {
    // Booleans are taken before the numeric test: True as 1, False as 0.
    if (v.type() == VarType::Boolean) return v.toBool() ? 1.0 : 0.0;
    if (!v.isNumeric()) return std::nullopt;
    return v.toDouble();
  }

  // Ranges are counted by the engine; plain values as the worksheet function would.
  Variant aggregate(Args a, int which) {
    // which selects the function: 0 Count, 1 CountA, 2 Max.
    const Arguments given = split(a);
    double count = 0, best = 0;
    bool any = false;
    for (const Variant& v : given.values) {
      // CountA counts every plain value that is not Empty; Count and Max take only the values
      // plainNumber accepts.
      if (which == 1) count += !v.isEmpty();
      else if (auto x = plainNumber(v)) {
        count += 1;
        if (!any || *x > best) best = *x;
        any = true;
      }
    }
    // Count(True, 4, r) where r holds two numbers gives 2 + 2 = 4.
    if (which == 0) return Variant(count + app->count(given.ranges));
    if (which == 1) return Variant(count + app->countA(given.ranges));
    // The ranges' maximum is consulted only when they hold a number, so numberless ranges do not
    // pull Max down to 0. With nothing numeric at all, Max answers 0. Max(True, 3, r) with r
    // topping at 7 gives 7.
    if (!given.ranges.empty() && app->count(given.ranges) > 0) {
      double m = app->max(given.ranges);
      if (!any || m > best) best = m;
    }
    return Variant(best);
  }

  // SUM as a cell computes it: numbers and dates of the ranges, plain values
  // that hold numbers; the total read to 15 significant digits. An error
  // value in a range fails the call, as the worksheet function does.
  Variant sum(Args a) {
    // Plain values go through the same SheetSum accumulator as range cells; values plainNumber
    // rejects are skipped without error.
    const Arguments given = split(a);
    SheetSum total;
    for (const Variant& v : given.values)
      if (auto x = plainNumber(v)) total.add(*x);
    // Each area is walked column by column, top to bottom, over the sheet's stored values; an
    // error cell stops the whole call at once.
    for (const Range& r : given.ranges)
      for (const Area& area : r.areas())
        for (int c = area.left; c <= area.right; ++c)
          r.worksheet().data().forEachValueIn(c, area.top, area.bottom, [&](const CellValue& v) {
            if (v.isError())
              throw AutomationError(err::kSpreadsheetOperationFailed, "WorksheetFunction",
                                    "Unable to get the Sum property of the WorksheetFunction class");
            // Only numeric cells are added; text and blanks inside a range are ignored.
            if (v.isNumeric()) total.add(v.n);
          });
    const double result = total.total();
    // An infinite or NaN total raises overflow instead of being returned.
    if (!std::isfinite(result)) raiseError(err::kOverflow, "WorksheetFunction");
    return Variant(result);
  }

  static const FaceTable<WorksheetFunctionFace>& table() {
    // Thirty names, Arg1 to Arg30, are built once and shared by all four methods, which are
    // registered with variadic left false.
    static const std::vector<std::string> params = [] {
      std::vector<std::string> p;
      for (int i = 1; i <= 30; ++i) p.push_back("Arg" + std::to_string(i));
      return p;
    }();
    static const auto t = FaceTable<WorksheetFunctionFace>("WorksheetFunction")
        .method("Count", params, [](WorksheetFunctionFace& s, Args a) { return s.aggregate(a, 0); }, ParamType::Double)
        .method("CountA", params, [](WorksheetFunctionFace& s, Args a) { return s.aggregate(a, 1); }, ParamType::Double)
        .method("Max", params, [](WorksheetFunctionFace& s, Args a) { return s.aggregate(a, 2); }, ParamType::Double)
        .method("Sum", params, [](WorksheetFunctionFace& s, Args a) { return s.sum(a); }, ParamType::Double);
    return t;
  }
};

// A prompt that returns no text becomes False, so scripts can compare the result with False.
Variant typedOrFalse(const std::optional<std::string>& typed) { return typed ? Variant(*typed) : Variant(false); }

class ApplicationFace : public Face<ApplicationFace> {
 public:
  explicit ApplicationFace(std::shared_ptr<Application> a) : app(std::move(a)) {}
  std::shared_ptr<Application> app;
  static const FaceTable<ApplicationFace>& table() {
    static const auto t = FaceTable<ApplicationFace>("_Application")
        .member("Name", {}, [](ApplicationFace&, Args) { return Variant("Microsoft Excel"); }, nullptr, ParamType::String)
        .member("Workbooks", {}, [](ApplicationFace& s, Args) { return object<WorkbooksFace>(s.app); }, nullptr, ParamType::Object)
        .member("Caption", {}, [](ApplicationFace& s, Args) { return Variant(s.app->caption()); },
                [](ApplicationFace& s, Args a) { s.app->setCaption(putValue(a).toText()); }, ParamType::String)
        .member("Visible", {}, [](ApplicationFace& s, Args) { return Variant(s.app->visible()); },
                [](ApplicationFace& s, Args a) { s.app->setVisible(putValue(a).toBool()); }, ParamType::Boolean)
        .member("ScreenUpdating", {}, [](ApplicationFace& s, Args) { return Variant(s.app->screenUpdating()); },
                [](ApplicationFace& s, Args a) { s.app->setScreenUpdating(putValue(a).toBool()); }, ParamType::Boolean)
        .member("EnableEvents", {}, [](ApplicationFace& s, Args) { return Variant(s.app->enableEvents()); },
                [](ApplicationFace& s, Args a) { s.app->setEnableEvents(putValue(a).toBool()); }, ParamType::Boolean)
        .member("WorksheetFunction", {}, [](ApplicationFace& s, Args) { return object<WorksheetFunctionFace>(s.app); },
                nullptr, ParamType::Object)
        .method("MsgBox", {"Prompt", "Buttons", "Title"}, [](ApplicationFace& s, Args a) {
          // Buttons defaults to 0 and Title to empty text; the button chosen comes back as a Long.
          return Variant(std::int32_t(s.app->msgBox(arg(a, 0).toText(), intArg(a, 1, 0), textArg(a, 2))));
        }, ParamType::Long)
        // The typed text, or False when the user cancels.
        .method("InputBox", {"Prompt", "Title"}, [](ApplicationFace& s, Args a) {
          // The last inputBox argument selects masked entry: false here, true for PasswordBox.
          return typedOrFalse(s.app->inputBox(arg(a, 0).toText(), textArg(a, 1), false));
        }, ParamType::Variant)
        // InputBox for a secret: the screen shows nothing of what is typed.
        .method("PasswordBox", {"Prompt", "Title"}, [](ApplicationFace& s, Args a) {
          return typedOrFalse(s.app->inputBox(arg(a, 0).toText(), textArg(a, 1), true));
        }, ParamType::Variant);
    return t;
  }
};

// Guards registrations and the application list of OpenWorkbooks during register and revoke.
std::mutex registrationMutex;
// Cookies returned by registerClass, kept so revokeRunningApplication can withdraw them.
std::vector<RunningObjectTable::Cookie> registrations;


}  // namespace

// Goes through Application::dispatch, so while a face is alive every call returns that same
// object; the other wrappers below make a new face on each call.
ObjectRef applicationObject(const std::shared_ptr<Application>& application) { return application->dispatch(); }
ObjectRef workbookObject(const std::shared_ptr<Workbook>& workbook) { return std::make_shared<WorkbookFace>(workbook); }
ObjectRef worksheetObject(const std::shared_ptr<Worksheet>& worksheet) { return std::make_shared<WorksheetFace>(worksheet); }
ObjectRef rangeObject(const Range& range) { return std::make_shared<RangeFace>(range); }

// Unwraps only RangeFace objects; any other object, or null, gives nullopt. The *Of functions
// below work the same way for their own face types.
std::optional<Range> rangeOf(const ObjectRef& object) {
  if (auto face = std::dynamic_pointer_cast<RangeFace>(object)) return face->range;
  return std::nullopt;
}

std::shared_ptr<Application> applicationOf(const ObjectRef& object) {
  auto face = std::dynamic_pointer_cast<ApplicationFace>(object);
  return face ? face->app : nullptr;
}

std::shared_ptr<Workbook> workbookOf(const ObjectRef& object) {
  auto face = std::dynamic_pointer_cast<WorkbookFace>(object);
  return face ? face->book : nullptr;
}

std::shared_ptr<Worksheet> worksheetOf(const ObjectRef& object) {
  auto face = std::dynamic_pointer_cast<WorksheetFace>(object);
  return face ? face->sheet : nullptr;
}

// face_ holds the face weakly while the face holds the application strongly, so there is no
// ownership cycle. Once every caller drops the face, the next call builds a new one.
// shared_from_this requires the Application to be owned by a shared_ptr.
ObjectRef Application::dispatch() {
  if (auto face = face_.lock()) return face;
  auto face = std::make_shared<ApplicationFace>(shared_from_this());
  face_ = face;
  return face;
}

namespace {

// Finds the workbooks the registered applications have open, whenever they
// were opened or saved under their name, so GetObject(path) needs no
// re-registration after Workbooks.Open or SaveAs.
class OpenWorkbooks : public RunningObjectSource {
 public:
  // A saved book keeps its folder and name in normal form, so they are
  // compared in place: every library call looks its workbook up here.
  static bool isAt(const Workbook& book, std::string_view normalisedPath) {
    // An unsaved book has no folder and is matched by its normalised full name.
    const std::string& folder = book.path();
    const std::string& name = book.name();
    if (folder.empty()) return normalisePath(book.fullName()) == normalisedPath;
    // For a saved book, the path must be the folder, one '/', then the name, checked by length,
    // prefix, separator and suffix without building a string. Folder /d/books with name a.xlsx
    // matches only a path of length 8 + 1 + 6 = 15, compared exactly, so case must agree.
    return normalisedPath.size() == folder.size() + 1 + name.size() && normalisedPath.starts_with(folder) &&
           normalisedPath[folder.size()] == '/' && normalisedPath.ends_with(name);
  }

  // Searches applications in registration order, skipping those already destroyed, and returns a
  // fresh WorkbookFace for the first book found at the path.
  ObjectRef findFile(const std::string& normalisedPath) override {
    for (const auto& weak : applications()) {
      auto app = weak.lock();
      if (!app) continue;
      for (const auto& book : app->workbooks())
        if (isAt(*book, normalisedPath)) return workbookObject(book);
    }
    return nullptr;
  }
  // This source never answers class lookups.
  ObjectRef findClass(std::string_view) override { return nullptr; }

  // Function-local, so the list exists before its first use from registration. Entries are weak,
  // so registration does not keep applications alive.
  static std::vector<std::weak_ptr<Application>>& applications() {
    static std::vector<std::weak_ptr<Application>> apps;
    return apps;
  }
};

}  // namespace

void registerRunningApplication(const std::shared_ptr<Application>& application) {
  // Revoking first leaves at most one registered application. It runs before the lock because it
  // takes the same non-recursive mutex.
  revokeRunningApplication();
  std::lock_guard lock(registrationMutex);
  // The workbook source is added to the running object table once per process, on the first
  // registration, and stays there after revoke.
  static const bool sourceAdded = [] {
    RunningObjectTable::instance().addSource(std::make_shared<OpenWorkbooks>());
    return true;
  }();
  (void)sourceAdded;
  OpenWorkbooks::applications().push_back(application);
  // The application is registered under its class name with its cached dispatch face, and the
  // cookie is kept for revoke.
  registrations.push_back(RunningObjectTable::instance().registerClass("Excel.Application", application->dispatch()));
}

// Withdraws every class registration and forgets all applications, so file lookups through
// OpenWorkbooks find nothing until the next registration.
void revokeRunningApplication() {
  std::lock_guard lock(registrationMutex);
  for (auto cookie : registrations) RunningObjectTable::instance().revoke(cookie);
  registrations.clear();
  OpenWorkbooks::applications().clear();
}

}  // namespace till::sheet
