// The print commands. Each visit of a rule fills the visit's output record with one field per
// requested item; the record is written later, together with those of all files, by the run.
#include "edit/cmd_print.h"

#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api_proto/api.pb.h"
#include "labels/labels.h"
#include "printer/print.h"

namespace quendel::edit {
namespace {

using Field = zavivore::ruleedit::Output_Record_Field;

// Returns the strings a value prints as a list, or nullopt when it prints as source. Without
// allLists only a list literal holding nothing but string literals qualifies (an empty one gives
// an empty list); with it, the strings of all list literals joined by "+", as long as every
// element of them is a string literal.
std::optional<std::vector<std::string_view>> attrStrings(Expr* value, bool allLists) {
  if (allLists)
    return AllListsStrings(value);
  const auto* list = syntax::As<ListExpr>(value);
  if (list == nullptr)
    return std::nullopt;
  std::vector<std::string_view> strings;
  strings.reserve(list->List.size());
  for (const Expr* item : list->List) {
    const auto* s = syntax::As<StringExpr>(item);
    if (s == nullptr)
      return std::nullopt;
    strings.push_back(s->Value);
  }
  return strings;
}

void setText(Field* field, std::string_view text) {
  field->set_text(text.data(), text.size());
}

// Fills field with the value of the attribute named item. Returns false when the rule has no
// such attribute.
bool attributeField(Field* field, const Rule& rule, std::string_view item, bool allLists) {
  Expr* value = rule.Attr(item);
  if (value == nullptr)
    return false;
  if (const auto* literal = syntax::As<syntax::LiteralExpr>(value)) {
    setText(field, literal->Token);
  } else if (const auto* ident = syntax::As<syntax::Ident>(value)) {
    setText(field, ident->Name);
  } else if (const auto* s = syntax::As<StringExpr>(value)) {
    // A string value may hold blanks; quoted, it still reads as one field.
    setText(field, s->Value);
    field->set_quote_when_printing(true);
  } else if (auto strings = attrStrings(value, allLists)) {
    auto* list = field->mutable_list();
    for (std::string_view s : *strings)
      list->add_strings(s.data(), s.size());
  } else {
    field->set_text(printer::FormatString(value));
  }
  return true;
}

// The body of "print" (allLists false) and "print_all_lists" (allLists true).
Result<syntax::File*> printAttrs(const Options& options, bool allLists, CmdEnvironment& env) {
  if (env.Rule == nullptr || env.Rule->Call == nullptr || env.output == nullptr)
    return Error{allLists ? "\"print_all_lists\" needs a rule and a record to fill"
                          : "\"print\" needs a rule and a record to fill"};
  static const std::string kDefaultItems[] = {"name", "kind"};
  std::span<const std::string> items = env.Args;
  if (items.empty())
    items = kDefaultItems;

  const Rule& rule = *env.Rule;
  const CallExpr* call = rule.Call;
  zavivore::ruleedit::Output_Record record;
  for (const std::string& item : items) {
    Field* field = record.add_fields();
    if (item == "kind") {
      field->set_text(rule.Kind());
    } else if (item == "name") {
      setText(field, rule.Name());
    } else if (item == "label") {
      // A rule without a name has no label: the record is dropped, so no line is printed.
      if (rule.Name().empty())
        return nullptr;
      labels::Label label;
      label.Package = env.Pkg;
      label.Target = rule.Name();
      field->set_text(label.Format());
    } else if (item == "rule") {
      field->set_text(printer::FormatString(call));
    } else if (item == "startline") {
      field->set_number(call->ListStart.Line);
    } else if (item == "endline") {
      field->set_number(call->End.Pos.Line);
    } else if (item == "path") {
      setText(field, env.File != nullptr ? env.File->Path : std::string_view());
    } else if (item == "attrs") {
      auto* list = field->mutable_list();
      for (std::string_view key : rule.AttrKeys())
        list->add_strings(key.data(), key.size());
    } else if (!attributeField(field, rule, item, allLists)) {
      // Not a command failure: the record shows "(missing)" and the run goes on.
      std::ostream& err = options.ErrWriter != nullptr ? *options.ErrWriter : std::cerr;
      const std::string message = "rule \"//" + std::string(env.Pkg) + ":" +
                                  std::string(rule.Name()) + "\" has no attribute \"" + item +
                                  "\"\n";
      err.write(message.data(), static_cast<std::streamsize>(message.size()));
      field->set_error(Field::MISSING);
    }
  }
  env.output->Swap(&record);
  return nullptr;
}

}  // namespace

Result<syntax::File*> cmdPrint(const Options& options, CmdEnvironment& env) {
  return printAttrs(options, false, env);
}

Result<syntax::File*> cmdPrintAllLists(const Options& options, CmdEnvironment& env) {
  return printAttrs(options, true, env);
}

}  // namespace quendel::edit
