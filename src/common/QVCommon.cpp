/*
 * Holds the fixed texts of the program and the check for node records. Scrap type names are found
 * by position, messages by a binary search over their ids, and both lookups answer an empty text
 * for a key they don't have. The QVMessage overload with arguments fetches its template through
 * the plain one and then fills in the placeholders. NodeIdsFit stands apart and uses neither
 * table.
 */
#include "QVCommon.h"

#include <algorithm>
#include <iterator>

// The position is the QVScrapType ordinal, so an entry must be added or moved together with its
// enumerator. With too few entries the rest would be null pointers; too many do not compile.
const char *const ScrapTypeNames[kScrapTypeCount] = {
    "なし",
    "ﾃｷｽﾄ",
    "ﾘｯﾁﾃｷｽﾄ",
    "ﾋﾞｯﾄﾏｯﾌﾟ",
    "ｱｲｺﾝ",
    "Windows ﾒﾀﾌｧｲﾙ",
    "JPEG",
    "HTML",
    "PDF",
    "GIF",
    "TIFF",
    "MAG",
    "PI",
    "PIC",
    "PIC2",
    "XLD4",
    "ﾎﾟｲﾝﾀ",
    "ﾍﾙﾌﾟﾌｧｲﾙ",
    "Word 文書",
    "Excel ﾜｰｸﾌﾞｯｸ",
    "PowerPoint ﾌﾟﾚｾﾞﾝﾃｰｼｮﾝ",
    "DWF (Drawing Web Format)",
    "Susie 対応 ｲﾒｰｼﾞ",
    "PNG ｲﾒｰｼﾞ",
    "URL",
    "SVG",
    "その他ｲﾒｰｼﾞ",
};

QString ScrapTypeName(int ordinal) {
  if (ordinal < 0 || ordinal >= kScrapTypeCount)
    return {};
  return QString::fromUtf8(ScrapTypeNames[ordinal]);
}

namespace {

// One row of the message table; the text is UTF-8 and may hold "%s" placeholders.
struct Message {
  int id;
  const char *text;
};

// Sorted by id. "\r\n" is a line break as the dialogs show it.
const Message kMessages[] = {
    {65072, "貼付け中です..."},
    {65073, "削除中です..."},
    {65074, "移動中です..."},
    {65075, "既に同じアイテムに対して、しおりが設定済みです。"},
    {65076, "ルートにしおりは設定できません。"},
    {65077, "並び替え中です..."},
    {65078, "ページが表示されました。"},
    {65079, "ページのキーワードを登録しました。"},
    {65080, "ﾃｷｽﾄ ﾌｧｲﾙ (*.TXT)|*.TXT"},
    {65081, "HTML ﾌｧｲﾙ (*.HTM, *.HTML)|*.HTM;*.HTML"},
    {65082, "ﾋﾞｯﾄﾏｯﾌﾟ (*.bmp)|*.BMP"},
    {65083, "JPEG ｲﾒｰｼﾞ(*.jpg) |*.JPG;*.JPEG"},
    {65084, "PNG ｲﾒｰｼﾞ(*.png) |*.PNG"},
    {65085, "すべてのﾌｧｲﾙ (*.*)|*.*"},
    {65088, "ブックをページにはドロップできません。"},
    {65089, "ページをページにはドロップできません。"},
    {65090, "ページをルートにはドロップできません。"},
    {65091, "スクラップをルートにはドロップできません。"},
    {65092, "スクラップをブックにはドロップできません。"},
    {65093, "貼り付け先が同一です。"},
    {65094, "発見できませんでした。"},
    {65095, "ブック名を入力してください。"},
    {65096, "名称を空にはできません。"},
    {65097, "ファイル オープン エラー。"},
    {65098, "PDF 表示には Adobe Reader (Acrobat Reader) のバージョン 4 以降が必要です。"},
    {65099, "PDF 文書を表示中には実行できません。"},
    {65100, "検索を中断しました。"},
    {65101, "既に同じフォルダが登録済みです。"},
    {65102, "関連付けアイコンイメージを作成中です．．．"},
    {65103, "スクラップ ファイル（%s）が見つかりません。"},
    {65104, "ブックマークの設定に失敗しました（対象レコードが存在しません）。"},
    {65105, "指定されたブックマークに対応するアイテムが見つかりませんでした。"},
    {65106, "データベースの変更は、次回起動時より有効となります。"},
    {65107, "指定されたフォルダには、既にデータベース "
            "ファイルが存在します。\r\n\r\n既存のファイルは、削除されます。よろしいですか？"},
    {65108, "指定されたファイルは、既に存在します。\r\n\r\n上書きしてよろしいですか？"},
    {65109, "キーワードは、変更されています。\r\n\r\n登録しますか？"},
    {65110, "指定されたパス %s "
            "にデータベースファイルが存在しません。\r\n\r\n新たなデータベースを作成しますか？"},
    {65111, "指定されたフォルダ %s は存在しません。\r\n\r\n登録しますか？"},
    {65112, "初期化に失敗しました。\r\n\r\nアプリケーションを終了します。"},
    {65113, "データベースの作成に失敗しました。\r\n\r\nアプリケーションを終了します。"},
    {65114, "キーワードの登録に失敗しました。"},
    {65115, "ページ設定の更新に失敗しました。"},
    {65116, "ページタイトルが設定されていません。"},
    {65117, "ファイル名として無効な文字が含まれています。"},
    {65118, ""},
    {65119, "同一ブックにはドロップできません。"},
    {65122, "選択されたブック\r\n\r\n’%s’\r\n\r\nを削除します。 よろしいですか？"},
    {65123, "選択されたページ\r\n\r\n’%s’\r\n\r\nを削除します。 よろしいですか？"},
    {65124, "選択されたスクラップ\r\n\r\n’%s’\r\n\r\nを削除します。 よろしいですか？"},
    {65125, "選択されたタグ\r\n\r\n’%s’\r\n\r\nを削除します。 よろしいですか？"},
    {65126, "選択ブックの子ブックへは\r\n移動できません。"},
    {65127, "自ブックの子、孫ブックへの貼り付けはできません。"},
    {65128, "ディレクトリはドロップできません。"},
    {65129, "検索中です。\r\n検索を中断後、再度クローズしてください。"},
    {65133, "指定されたデータベースフォルダ %s は、存在しません。\r\n\r\nフォルダを作成しますか？"},
    {65134, "データベースフォルダ %s の作成に失敗しました。"},
    {65135, "データファイルが存在しません。\r\n新たなデータベースを作成する場合は、“データファイル"
            "の新規作成”を行って下さい。"},
    {65136, "%s は、アーカイブ ファイルとして読めません。形式が違うか、壊れています。"},
    {65137, "%s には、ファイルが含まれていません。"},
    {65138, "PDF ファイル（%s）を表示できません。%s"},
    {65139, "SVG ファイル（%s）を表示できません。%s"},
    {65140, "スクラップタイプ “なし” のファイル（%s）は表示できません。関連付けアプリで開くには、"
            "オプションの “スクラップタイプが “なし” の場合には関連付けアプリを起動する” "
            "をオンにしてください。"},
    {65141, "壊れているか、PDF ファイルではありません。"},
    {65142, "パスワードで保護されています。"},
    {65143, "対応していない暗号化方式です。"},
    {65144, "%s 行目の XML に誤りがあります。"},
    {65145, "SVG 文書ではありません。"},
};

} // namespace

QString QVMessage(int id) {
  // Relies on the rows being in ascending id order; a row out of place could make ids unfindable.
  // The search stops at the first id not below the wanted one, so a gap has to be caught
  // afterwards: 65086 stops at 65088, differs, and gives an empty text.
  auto it = std::lower_bound(std::begin(kMessages), std::end(kMessages), id,
                             [](const Message &m, int key) { return m.id < key; });
  if (it == std::end(kMessages) || it->id != id)
    return {};
  return QString::fromUtf8(it->text);
}

QString QVMessage(int id, const QStringList &args) {
  const QString templ = QVMessage(id);
  QString out;
  qsizetype from = 0;
  // Message 65138 has two placeholders: the first argument goes into the brackets, the second to
  // the end. Arguments beyond the last placeholder are dropped.
  for (const QString &arg : args) {
    const qsizetype at = templ.indexOf(QLatin1String("%s"), from);
    if (at < 0)
      break;
    out += QStringView(templ).mid(from, at - from);
    out += arg;
    // Steps over the two characters of "%s" in the template. The search runs on the template and
    // not on out, so inserted text is never scanned.
    from = at + 2;
  }
  // Adds what follows the last replaced placeholder; with too few arguments, the remaining "%s"
  // stay visible in the result.
  out += QStringView(templ).mid(from);
  return out;
}

bool NodeIdsFit(const TNodeInfo &info) {
  // Each kind fixes which ids must be set. Book 3, page 0, scrap 1 fits cNODE_SCRAP, but scrap 0
  // does not, and the same ids under cNODE_PAGE fail because a page must have scrap -1.
  switch (info.Kind) {
  case cNODE_ROOT:
    return info.BookId == -1 && info.PageId == -1 && info.ScrapId == -1;
  case cNODE_BOOK:
    return info.BookId >= 0 && info.PageId == -1 && info.ScrapId == -1;
  case cNODE_PAGE:
    return info.BookId >= 0 && info.PageId >= 0 && info.ScrapId == -1;
  case cNODE_SCRAP:
    return info.BookId >= 0 && info.PageId >= 0 && info.ScrapId >= 1;
  // Kind is a full byte, so a record read from outside can hold values from 3 to 254, which name
  // nothing.
  default:
    return false;
  }
}
