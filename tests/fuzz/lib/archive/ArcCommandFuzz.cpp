// The archive command language: any text is read without fault, items
// written back and read again are the same items, and a name given the
// documented way (the data module's literal member, a file of the list, the
// archive and the folder) comes back exactly, in each language.
#include "ArcCommandLine.h"
#include "ArcDrivers.h"
#include "FuzzSupport.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace zyarc;

namespace {

struct TDriver {
  std::function<std::unique_ptr<TArchiver>()> make;
  TArcDialect dialect;
};

const TDriver kDrivers[] = {
    {[] { return std::make_unique<TLha32>(); }, TArcDialect::Lha},
    {[] { return std::make_unique<TZip32>(); }, TArcDialect::Zip},
    {[] { return std::make_unique<TCab32>(); }, TArcDialect::Cab},
    {[] { return std::make_unique<TTgz32>(); }, TArcDialect::Tar},
    {[] { return std::make_unique<TRar32>(); }, TArcDialect::Rar},
    {[] { return std::make_unique<TSevenZip32>(); }, TArcDialect::SevenZip},
};

void Check(bool ok) {
  if (!ok)
    __builtin_trap();
}

// The items of a text written back, each the way the writers put one.
void CheckItemsRoundTrip(const std::string &text) {
  const std::vector<TArcCmdToken> items = TokenizeArcCommand(text);
  std::string again;
  for (const TArcCmdToken &t : items)
    again += ' ' + (t.literal ? ArcLiteralNameItem(t.text) : QuoteArcItem(t.text));
  const std::vector<TArcCmdToken> back = TokenizeArcCommand(again);
  Check(back.size() == items.size());
  for (size_t i = 0; i < items.size(); ++i)
    Check(back[i].text == items[i].text && back[i].literal == items[i].literal);
}

void CheckNameComesBack(const TDriver &d, const std::string &name) {
  if (name.empty())
    return; // an empty name names nothing
  TArchiverOptions o;
  o.x = o.n = o.jse = o.jso = 1;
  o.UserFileList = ArcLiteralNameItem(name);
  const std::string text = d.make()->GetExtractCommand(name, o, name, {name}, false);
  const TArcCommandRequest req = ParseArcCommand(d.dialect, text);
  const std::string dir = name.back() == '/' ? name : name + "/";
  Check(req.error.empty() && req.extract && !req.junkPaths);
  Check(req.archive == name || req.archive == "./" + name);
  Check(req.destDir == dir || req.destDir == "./" + dir);
  Check(req.members.size() == 2);
  const std::string listed = d.dialect == TArcDialect::Zip ? TZip32::FilterName(name) : name;
  Check(req.members[0].text == listed);
  Check(req.members[1].text == name && req.members[1].literal);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  zyfuzz::tempDir(); // response files named by the text are looked for in private folders
  if (size == 0)
    return 0;
  const TDriver &d = kDrivers[data[0] % std::size(kDrivers)];
  const std::string text(reinterpret_cast<const char *>(data) + 1, size - 1);
  CheckItemsRoundTrip(text);
  ParseArcCommand(d.dialect, text);
  CheckNameComesBack(d, text);
  return 0;
}
