// The texts that only the POSIX program shows: its command-line help, the
// progress line and the list of what a run wrote.  UTF-8.
#pragma once

namespace tabelko::posix_text {

/// The usage; "%s" is the program's name.
inline constexpr char kUsage[] =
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

/// When standard output does not take the help or the version.
inline constexpr char kCannotWriteOutput[] = "標準出力に書き込めません";

/// Before the input's name on the progress line and in the progress window.
inline constexpr char kConverting[] = "変換中";

/// Before the path of each file a run wrote.
inline constexpr char kPageWritten[] = "ページを書き出しました: ";
inline constexpr char kWorkbookSaved[] = "ブックを保存しました: ";
inline constexpr char kDocumentSaved[] = "文書を保存しました: ";

}  // namespace tabelko::posix_text
