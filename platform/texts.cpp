#include "platform/texts.h"

namespace tabelko {

const char* TextFor(UserText id) {
  switch (id) {
    case UserText::OneFileOnly: return "１ファイルしか指定できません";
    case UserText::NoSuchFile: return "指定したファイルが存在しません";
    case UserText::LineTooLong: return "入力ファイルに長すぎる行があります (1 行 256 MiB まで)";
    case UserText::InputBusy: return "この入力ファイルは、ほかで実行中の Tabelko が変換しています";
    case UserText::InputNotRegularFile: return "入力ファイルが通常のファイルではないため読みません";
    case UserText::PageNotWritten: return "ページは書き出していません (前からあるページはそのままです): %s";
    case UserText::ExcelCannotStart: return "Excelが起動できません";
    case UserText::WordCannotStart: return "Wordが起動できません";

    case UserText::VersionLine: return "Tabelko バージョン %s";
    case UserText::CopyrightLine: return "(C) Tabelko の開発者一同";
    case UserText::RemovalQuestion: return "エクスプローラの送るの「Tabelkoを削除しますか」";
    case UserText::RegistrationQuestion: return "エクスプローラの送るに「Tabelkoを登録しますか」";

    case UserText::ErrorBoxTitle: return "アプリケーション エラー";
    case UserText::ConfirmTitle: return "確認";
    case UserText::YesButton: return "はい(&Y)";
    case UserText::NoButton: return "いいえ(&N)";

    case UserText::ErrorBoxText: return "%sがモジュール %s の %s で発生しました。\n%s";
    case UserText::KindInOut: return "EInOutError";
    case UserText::KindNoObject: return "EVariantError";
    case UserText::KindUnknownMember: return "EOleError";
    case UserText::KindOleException: return "EOleException";
    case UserText::KindOleSysError: return "EOleSysError";
    case UserText::KindOutOfMemory: return "EOutOfMemory";
    case UserText::KindOther: return "Exception";

    case UserText::FileNotFound: return "ファイルが見つかりません";
    case UserText::BadFileName: return "不正なファイル名です";
    case UserText::TooManyOpenFiles: return "オープンしたファイルが多すぎます";
    case UserText::AccessDenied: return "ファイルへのアクセスが拒否されました";
    case UserText::DiskFull: return "ディスクがいっぱいです";
    case UserText::IoError: return "I/O エラー (%s)";
    case UserText::OutputIsLink: return "出力先がシンボリック リンクのため書き込みません";
    case UserText::OutputNotRegularFile: return "出力先が通常のファイルではないため書き込みません";

    case UserText::NoObject: return "バリアントはオートメーション オブジェクトを参照していません";
    case UserText::UnknownMember: return "メソッド '%s' はオートメーション オブジェクトでサポートしていません";
    case UserText::OleError: return "OLE エラー %s";
    case UserText::InvalidClassString: return "無効なクラス文字列です";

    case UserText::WorkbookNoun: return "ブック";
    case UserText::DocumentNoun: return "文書";
    case UserText::PageNoun: return "ページ";
    case UserText::CannotSave: return "%sを保存できません: %s\n%s";
    case UserText::OutOfMemory: return "メモリが足りません";
    case UserText::NoTempFile: return "一時ファイルを作れません";
    case UserText::SavedElsewhere: return "%sは入力ファイルのフォルダーに保存できないため、次の場所に保存しました: %s";
    case UserText::NameShortened: return "%sの名前が長すぎるため、短くした名前で保存しました: %s";
    case UserText::SavedIncomplete: return "エラーで中断したため、%sは途中までです: %s";
    case UserText::WorkbookWriteFailed: return "ブックのファイルを書き込めません";
    case UserText::WorkbookDamaged:
      return "書き上がったブックが壊れています (一時フォルダー %s の空きが足りない可能性があります): %s";
    case UserText::DocumentDamaged:
      return "書き上がった文書が壊れています (一時フォルダー %s の空きが足りない可能性があります): %s";
    case UserText::ScratchWriteFailed: return "一時フォルダー %s の作業ファイルに書き込めません: %s";
    case UserText::ArchiveUnreadable: return "ZIP を読み返せません";
    case UserText::ArchivePartCut: return "%s が欠けています";
    case UserText::ArchivePartMissing: return "%s がありません";
    case UserText::PartNotWellFormed: return "%s が XML として壊れています (%s 行 %s 桁)";
    case UserText::PartCountDiffers: return "%s の <%s> が %s 個あります (書き込んだのは %s 個)";
    case UserText::PartLastDiffers: return "%s の最後の <%s> の %s が \"%s\" です (書き込んだのは \"%s\")";

    case UserText::WorkbookClosed: return "ブックは保存して閉じられています";
    case UserText::RowWritten: return "行 %s は書き終えています: 行は上から順に書き込んでください";
    case UserText::CellTooLong: return "セルの値が長すぎます (%s 文字; 32767 文字まで)";
    case UserText::TooManyFormats: return "表示形式が多すぎます";
    case UserText::BadColorIndex: return "ColorIndex %s は使えません (1 から 56、-4142 なし、-4105 自動のいずれか)";
    case UserText::BadCellOrientation:
      return "Orientation %s は使えません (-90 から 90、-4166 縦書き、-4128、-4170、-4171 のいずれか)";
    case UserText::BadAddress: return "アドレス \"%s\" を解釈できません";
    case UserText::RowOutsideSheet: return "行 %s はシートの外です (1 から 1048576)";
    case UserText::ColumnOutsideSheet: return "列 %s はシートの外です (1 から 16384)";
    case UserText::SingleCellOnly: return "%s は一つのセルにだけ書き込めます";
    case UserText::AutoFitWholeOnly: return "AutoFit は列全体か行全体にだけ使えます";
    case UserText::OrientationCellOrRowsOnly: return "Orientation は一つのセルか行全体にだけ書き込めます";
    case UserText::NoSuchSheet: return "ワークシート \"%s\" はありません";

    case UserText::DocumentTooLong: return "文書が長すぎます (2147483647 文字まで)";
    case UserText::TableInRange: return "表を含む範囲は表に変換できません";
    case UserText::BadTexture: return "Texture %s は使えません (0 から 1000 の網掛けの割合)";
    case UserText::CellOutsideTable: return "セル (%s, %s) は表にありません (%s 行 %s 列)";
    case UserText::BadFontSize: return "文字サイズ %s は使えません (1 から 1638 の 0.5 刻み)";
    case UserText::FontSizeWholeOnly: return "文字サイズは文書全体にだけ設定できます";
    case UserText::TextAtEndOnly: return "Text は文書の最後の段落記号の前にだけ書き込めます";
    case UserText::BadSeparator: return "Separator %s には対応していません (1 タブ区切りのみ)";
    case UserText::BadTableFormat: return "Format %s には対応していません (0 のみ)";
    case UserText::TableToEndOnly: return "表にできるのは文書の最後までの範囲だけです";
    case UserText::TableTooWide: return "表にできるのは %s 列までです (%s 列)";
    case UserText::BadPageOrientation: return "Orientation %s は使えません (0 縦、1 横)";
    case UserText::RangeOutside: return "範囲 %s から %s は文書の外です (0 から %s)";

    case UserText::Usage:
      return
    "使い方: %s ファイル\n"
    "\n"
    "カンマ区切りのテキストファイルを、ファイルが [EXCEL]・[WORD]・[HTML] の各セクションで\n"
    "指示するとおりに、表計算のブック (.xlsx)、文書 (.docx)、HTML ページ (.HTM) に移します。\n"
    "出力は入力ファイルと同じフォルダーに、入力と同じ名前で書き出します。\n"
    "既にあるブックや文書は上書きせず、「名前 (2).xlsx」のように別の名前にします。\n"
    "ファイルを指定せずに起動すると、ファイルマネージャーのスクリプトメニューに\n"
    "登録するか (登録済みなら削除するか) を尋ねます。\n"
    "\n"
    "  -h, --help   この説明を表示して終了します\n"
    "  --version    バージョンを表示して終了します\n"
    "\n"
    "入力の書き方と設定の一覧は README.md を読んでください。\n";
    case UserText::CannotWriteOutput: return "標準出力に書き込めません";
    case UserText::Converting: return "変換中";
    case UserText::PageWritten: return "ページを書き出しました: %s";
    case UserText::WorkbookSaved: return "ブックを保存しました: %s";
    case UserText::DocumentSaved: return "文書を保存しました: %s";
    case UserText::WorkbookSavedIncomplete: return "途中までのブックを保存しました: %s";
    case UserText::DocumentSavedIncomplete: return "途中までの文書を保存しました: %s";

    case UserText::Count: break;
  }
  return "";
}

std::string FillPattern(std::string_view pattern, std::initializer_list<std::string_view> values) {
  std::string out;
  auto value = values.begin();
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern.compare(i, 2, "%s") == 0 && value != values.end()) {
      out += *value++;
      ++i;
    } else {
      out += pattern[i];
    }
  }
  return out;
}

}  // namespace tabelko
