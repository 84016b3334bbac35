/*
 * Holds the Japanese wording of each user-visible text in one switch and hands it out, translated
 * where a host has installed a translation. TextFor offers the Japanese wording to the installed
 * function and falls back to it when nothing usable comes back. FormatText in the header passes
 * the result to FillPattern, which puts values into the "%s" places from left to right. The
 * installed function pointer is the shared state; it starts null, so texts asked for before
 * SetTextTranslation runs are Japanese.
 */
#include "platform/texts.h"

// Marks a text for the message template (po/update.sh runs xgettext over
// this file); the text itself is unchanged.
#define N_(text) text

namespace tabelko {

namespace {

// Read by every TextFor call with no lock, so it has to be set before other threads ask for texts.
TextTranslation translation = nullptr;

}  // namespace

// The results are string literals, so the pointers stay valid for the program's life and nobody
// frees them. Two ids may not share a wording: the test EveryTextIsSpelledOnceInUtf8 fails on it,
// and gettext, which looks texts up by their Japanese wording, could not tell them apart.
const char* JapaneseText(UserText id) {
  switch (id) {
    case UserText::OneFileOnly: return N_("１ファイルしか指定できません");
    case UserText::NoSuchFile: return N_("指定したファイルが存在しません");
    case UserText::LineTooLong: return N_("入力ファイルに長すぎる行があります (1 行 256 MiB まで)");
    case UserText::InputBusy: return N_("この入力ファイルは、ほかで実行中の Tabelko か、ほかのプログラムが使用中です");
    case UserText::InputNotRegularFile: return N_("入力ファイルが通常のファイルではないため読みません");
    case UserText::PageNotWritten: return N_("ページは書き出していません (前からあるページはそのままです): %s");
    case UserText::ExcelCannotStart: return N_("Excelが起動できません");
    case UserText::WordCannotStart: return N_("Wordが起動できません");

    case UserText::VersionLine: return N_("Tabelko バージョン %s");
    case UserText::CopyrightLine: return N_("(C) Tabelko の開発者一同");
    case UserText::RemovalQuestion: return N_("エクスプローラの送るの「Tabelkoを削除しますか」");
    case UserText::RegistrationQuestion: return N_("エクスプローラの送るに「Tabelkoを登録しますか」");
    case UserText::MenuRemovalQuestion: return N_("ファイルマネージャーのメニューから「Tabelkoを削除しますか」");
    case UserText::MenuRegistrationQuestion: return N_("ファイルマネージャーのメニューに「Tabelkoを登録しますか」");
    case UserText::MenuEntryAdded: return N_("%s に登録しました: %s");
    case UserText::MenuEntryRemoved: return N_("%s から削除しました: %s");
    case UserText::MenuEntryFailed: return N_("%s: %s のメニューを変更できません: %s");
    case UserText::MenuNameTaken: return N_("Tabelko のものではないファイルがあるため、そのままにしました");
    case UserText::MenuFileUnreadable: return N_("ファイルの形式を読み取れないため、そのままにしました (%s 行 %s 桁)");

    case UserText::ErrorBoxTitle: return N_("アプリケーション エラー");
    case UserText::ConfirmTitle: return N_("確認");
    case UserText::YesButton: return N_("はい(&Y)");
    case UserText::NoButton: return N_("いいえ(&N)");

    // The kind names below go into the first place, so KindInOut gives a first line starting
    // "EInOutErrorがモジュール"; the line feed puts the message on a line of its own.
    case UserText::ErrorBoxText: return N_("%sがモジュール %s の %s で発生しました。\n%s");
    case UserText::KindInOut: return N_("EInOutError");
    case UserText::KindNoObject: return N_("EVariantError");
    case UserText::KindUnknownMember: return N_("EOleError");
    case UserText::KindOleException: return N_("EOleException");
    case UserText::KindOleSysError: return N_("EOleSysError");
    case UserText::KindOutOfMemory: return N_("EOutOfMemory");
    case UserText::KindOther: return N_("Exception");

    case UserText::FileLine: return N_("%s (%s 行目)");

    case UserText::FileNotFound: return N_("ファイルが見つかりません");
    case UserText::BadFileName: return N_("不正なファイル名です");
    case UserText::TooManyOpenFiles: return N_("オープンしたファイルが多すぎます");
    case UserText::AccessDenied: return N_("ファイルへのアクセスが拒否されました");
    case UserText::DiskFull: return N_("ディスクがいっぱいです");
    case UserText::IoError: return N_("I/O エラー (%s)");
    case UserText::OutputIsLink: return N_("出力先がシンボリック リンクのため書き込みません");
    case UserText::OutputNotRegularFile: return N_("出力先が通常のファイルではないため書き込みません");
    case UserText::PageIsInput: return N_("ページの出力先が入力ファイル自身のため書き込みません");
    case UserText::InputChanged: return N_("入力ファイルが読み込みの途中で変更されました");
    case UserText::QuotaExceeded: return N_("ディスクの使用量の制限を超えました");
    case UserText::ReadOnlyFileSystem: return N_("読み取り専用のファイル システムです");
    case UserText::NameTooLong: return N_("ファイル名が長すぎます");
    case UserText::InOutFailed: return N_("入出力エラーが発生しました");
    case UserText::NoSuchFolder: return N_("フォルダーが見つかりません");
    case UserText::FileInUse: return N_("ほかのプログラムがこのファイルを使用中です");
    case UserText::FileInUseBy: return N_("ほかのプログラム (%s、プロセス ID %s) がこのファイルを使用中です");

    case UserText::NoObject: return N_("バリアントはオートメーション オブジェクトを参照していません");
    case UserText::UnknownMember: return N_("メソッド '%s' はオートメーション オブジェクトでサポートしていません");
    case UserText::OleError: return N_("OLE エラー %s");
    case UserText::InvalidClassString: return N_("無効なクラス文字列です");

    case UserText::WorkbookNoun: return N_("ブック");
    case UserText::DocumentNoun: return N_("文書");
    case UserText::PageNoun: return N_("ページ");
    case UserText::FileNoun: return N_("ファイル");
    // The first place takes the text of a noun above, not its id, since FormatText accepts only
    // texts and integers: ブック and ディスクがいっぱいです give "ブックを保存できません: ディスクがいっぱいです".
    case UserText::CannotSave: return N_("%sを保存できません: %s");
    case UserText::OutOfMemory: return N_("メモリが足りません");
    case UserText::NoTempFile: return N_("一時ファイルを作れません");
    case UserText::SavedElsewhere: return N_("%sは入力ファイルのフォルダーに保存できないため、次の場所に保存しました: %s");
    case UserText::NameShortened: return N_("%sの名前が長すぎるため、短くした名前で保存しました: %s");
    case UserText::SavedIncomplete: return N_("エラーで中断したため、%sは途中までです");
    case UserText::WorkbookWriteFailed: return N_("ブックのファイルを書き込めません");
    case UserText::WorkbookLibraryError: return N_("ブックのファイルを書き込めません (libxlsxwriter のエラー %s)");
    case UserText::DocumentWriteFailed: return N_("文書のファイルを書き込めません: %s");
    // The place can take a finding that was formatted first from an entry below: with the part
    // "xl/workbook.xml", ArchivePartMissing becomes "xl/workbook.xml がありません", and that whole
    // sentence goes in here.
    case UserText::WorkbookDamaged: return N_("書き上がったブックを読み返すと、書き込んだとおりではありません: %s");
    case UserText::DocumentDamaged: return N_("書き上がった文書を読み返すと、書き込んだとおりではありません: %s");
    case UserText::ScratchWriteFailed: return N_("一時フォルダー %s の作業ファイルに書き込めません: %s");
    case UserText::ArchiveUnreadable: return N_("ZIP を読み返せません");
    case UserText::ArchivePartCut: return N_("%s が欠けています");
    case UserText::ArchivePartMissing: return N_("%s がありません");
    case UserText::ArchivePartDamaged: return N_("%s が壊れています");
    case UserText::ArchivePartCrc: return N_("%s の CRC が合いません");
    case UserText::PartNotWellFormed: return N_("%s が XML として壊れています (%s 行 %s 桁)");
    case UserText::PartCountDiffers: return N_("%s の <%s> が %s 個あります (書き込んだのは %s 個)");
    case UserText::PartLastDiffers: return N_("%s の最後の <%s> の %s が \"%s\" です (書き込んだのは \"%s\")");

    case UserText::WorkbookClosed: return N_("ブックは保存して閉じられています");
    case UserText::RowWritten: return N_("行 %s は書き終えています: 行は上から順に書き込んでください");
    // The limits in this text and in the refusals after it are plain wording, not taken from a
    // constant, so a change to a check needs the same change here and in the translations.
    case UserText::CellTooLong: return N_("セルの値が長すぎます (%s 文字; 32767 文字まで)");
    case UserText::TooManyFormats: return N_("表示形式が多すぎます");
    case UserText::BadColorIndex: return N_("ColorIndex %s は使えません (1 から 56、-4142 なし、-4105 自動のいずれか)");
    case UserText::BadCellOrientation:
      return N_("Orientation %s は使えません (-90 から 90、-4166 縦書き、-4128、-4170、-4171 のいずれか)");
    case UserText::BadAddress: return N_("アドレス \"%s\" を解釈できません");
    // An .xlsx sheet has 2^20 = 1048576 rows and 2^14 = 16384 columns, both counted from 1.
    case UserText::RowOutsideSheet: return N_("行 %s はシートの外です (1 から 1048576)");
    case UserText::ColumnOutsideSheet: return N_("列 %s はシートの外です (1 から 16384)");
    case UserText::SingleCellOnly: return N_("%s は一つのセルにだけ書き込めます");
    case UserText::AutoFitWholeOnly: return N_("AutoFit は列全体か行全体にだけ使えます");
    case UserText::OrientationCellOrRowsOnly: return N_("Orientation は一つのセルか行全体にだけ書き込めます");
    case UserText::NoSuchSheet: return N_("ワークシート \"%s\" はありません");

    case UserText::DocumentClosed: return N_("文書は保存して閉じられています");
    case UserText::DocumentTooLong: return N_("文書が長すぎます (2147483647 文字まで)");
    case UserText::TableInRange: return N_("表を含む範囲は表に変換できません");
    case UserText::BadTexture: return N_("Texture %s は使えません (0 から 1000 の網掛けの割合)");
    case UserText::CellOutsideTable: return N_("セル (%s, %s) は表にありません (%s 行 %s 列)");
    case UserText::BadFontSize: return N_("文字サイズ %s は使えません (1 から 1638 の 0.5 刻み)");
    case UserText::FontSizeWholeOnly: return N_("文字サイズは文書全体にだけ設定できます");
    case UserText::TextAtEndOnly: return N_("Text は文書の最後の段落記号の前にだけ書き込めます");
    case UserText::BadSeparator: return N_("Separator %s には対応していません (1 タブ区切りのみ)");
    case UserText::BadTableFormat: return N_("Format %s には対応していません (0 のみ)");
    case UserText::TableToEndOnly: return N_("表にできるのは文書の最後までの範囲だけです");
    case UserText::TableTooWide: return N_("表にできるのは %s 列までです (%s 列)");
    case UserText::BadPageOrientation: return N_("Orientation %s は使えません (0 縦、1 横)");
    case UserText::RangeOutside: return N_("範囲 %s から %s は文書の外です (0 から %s)");

    case UserText::Usage:
      // The adjacent literals join into one string, so N_ gets a single argument and the message
      // template a single entry; a comma between two of them would break that. The last line ends
      // in a line feed too, so the help finishes its own line. One more "%s" in the middle would
      // take the value meant for a later place.
      return N_(
          "使い方: %s [オプション] [--] ファイル...\n"
          "\n"
          "カンマ区切りのテキストファイルを、ファイルが [EXCEL]・[WORD]・[HTML] の各セクションで\n"
          "指示するとおりに、表計算のブック (.xlsx)、文書 (.docx)、HTML ページ (.HTM) に移します。\n"
          "出力は入力ファイルの名前で、入力と同じフォルダー (--output-dir ではそのフォルダー) に\n"
          "書き出します。標準入力は読みません。\n"
          "既にあるブックや文書は上書きせず、「名前 (2).xlsx」のように別の名前にします。\n"
          "ファイルを二つ以上指定すると、一つずつ順に、それぞれ別の実行として変換します。\n"
          "ファイルを指定せずに起動すると、ファイルマネージャーのメニューに\n"
          "登録するか (登録済みなら削除するか) を尋ねます。\n"
          "\n"
          "  -o, --output-dir フォルダー  出力をこのフォルダーに書き出します\n"
          "      --open                  端末から起動したときも出力を開きます (DATA_SHOW のとおり)\n"
          "  -h, --help                  この説明を表示して終了します\n"
          "      --version               バージョンを表示して終了します\n"
          "  --                          これより後ろはオプションではなくファイルです\n"
          "\n"
          "端末から起動したときは、メッセージを標準エラー出力に「%s: ファイル: 内容」の形で\n"
          "書き、質問は端末でします。書き出したファイルを一覧し、--open がなければ何も開きません。\n"
          "データ行にブロックの見出し行より多いフィールドがあると、端末に警告します\n"
          "(空白もフィールドを区切ります。空白を含む値は二重引用符で囲んでください)。\n"
          "端末がなくグラフィカル セッションがあるときはダイアログで表示し、出力を開きます。\n"
          "言語は LANGUAGE、LC_ALL、LC_MESSAGES、LANG の名前で決めます (ロケールが\n"
          "生成されていなくても)。ja と C/POSIX と未設定では日本語、ほかは英語です。\n"
          "\n"
          "終了ステータス:\n"
          "  0    正常に終わりました\n"
          "  1    ファイルがない、フォルダーである、読めない、書き込めない、保存できないなどで\n"
          "       失敗しました\n"
          "  2    使い方の誤りです (知らないオプション、使えない出力フォルダー、質問に答える\n"
          "       端末も画面もない)\n"
          "  130  中止しました (進捗ウィンドウの「キャンセル」、Ctrl+C)\n"
          "ファイルが二つ以上のときは、いちばん悪いものです (2、1、0 の順)。\n"
          "\n"
          "詳しくは man %s を、入力の書き方と設定の一覧は\n"
          "%s を読んでください。\n");
    case UserText::CannotWriteOutput: return N_("標準出力に書き込めません");
    case UserText::QuestionNeedsTerminal: return N_("質問に答える端末も画面もないため、何も変更しません");
    case UserText::Converting: return N_("変換中");
    case UserText::Saving: return N_("保存中");
    case UserText::RunStopped: return N_("変換を中止しました (作りかけのブックや文書は保存していません)");
    case UserText::PageWritten: return N_("ページを書き出しました: %s");
    case UserText::FileWritten: return N_("ファイルを書き出しました: %s");
    case UserText::WorkbookSaved: return N_("ブックを保存しました: %s");
    case UserText::DocumentSaved: return N_("文書を保存しました: %s");
    case UserText::WorkbookSavedIncomplete: return N_("途中までのブックを保存しました: %s");
    case UserText::DocumentSavedIncomplete: return N_("途中までの文書を保存しました: %s");
    case UserText::UnknownOption: return N_("知らないオプションです: '%s'");
    case UserText::OptionNeedsValue: return N_("オプション '%s' には値が必要です");
    case UserText::TryHelp: return N_("詳しくは '%s --help' を実行してください。");
    case UserText::NoFileGiven: return N_("変換するファイルを指定してください");
    case UserText::FolderNotWritable: return N_("書き込めないフォルダーです");
    case UserText::IsFolder: return N_("ファイルではなくフォルダーです");
    case UserText::AnswerChoices: return N_("[y/N] (y: はい、Enter: いいえ)");
    // With 3 lines and 5 header fields it reads "3 行あります (見出し行は 5 個、最初はこの行)". The words 最初はこの行
    // point at the line the message is reported for, so it belongs with the first of those data
    // lines.
    case UserText::MoreFieldsThanHeader:
      return N_(
          "警告: このブロックには、見出し行よりフィールドの多いデータ行が %s 行あります (見出し行は %s 個、"
          "最初はこの行)。空白もフィールドを区切るため、空白を含む値は二重引用符 (\"...\") で囲んでください");

    // Has no wording and leaves through the break. Naming it, with no default label, keeps the
    // switch complete, so a compiler that checks switches over enums can report an id added
    // without a text.
    case UserText::Count: break;
  }
  // Reached for Count and for a number cast to UserText that names no text. The result is empty
  // and not null because FormatText makes a string_view of it, which a null pointer does not
  // allow.
  return "";
}

const char* TextFor(UserText id) {
  // Looked up first because it serves twice: as the argument given to the translation and as the
  // fallback.
  const char* japanese = JapaneseText(id);
  if (!translation) return japanese;
  const char* translated = translation(id, japanese);
  // Null is tested before the first byte is read. The pointer is handed on without a copy, so a
  // translation's text has to stay valid while callers use it.
  return translated && *translated ? translated : japanese;
}

void SetTextTranslation(TextTranslation translate) { translation = translate; }

// Values are copied into the new string, since FormatText passes views of temporaries that end
// with its call. Only the pattern is scanned, so a "%s" inside a value is kept as text. Surplus
// values are dropped, and a place with no value left keeps its "%s". There is no "%%" escape and
// no numbered place such as "%2$s", so a translation has to keep the places in the Japanese order.
std::string FillPattern(std::string_view pattern, std::initializer_list<std::string_view> values) {
  std::string out;
  auto value = values.begin();
  for (size_t i = 0; i < pattern.size(); ++i) {
    // compare shortens its range at the end of the pattern, so the last "%" of "100%" is compared
    // alone, differs from "%s" and is copied. The bytes of multi-byte UTF-8 characters are 0x80 or
    // above and cannot match "%".
    if (pattern.compare(i, 2, "%s") == 0 && value != values.end()) {
      out += *value++;
      // Steps over the "s"; the loop's own step passes the "%".
      ++i;
    } else {
      out += pattern[i];
    }
  }
  return out;
}

}  // namespace tabelko
