// Japanese (日本語): the live capture monitor's lines. Every name and
// placeholder is as in lang/capture/en.js (tests/web/i18n.test.mjs checks).
"use strict";
window.CorvaneI18n.addTexts("ja", {
// The lines with variable parts, as in English, to find those parts.
templates: [
"{count} new or changed screenshot-like image artifact(s) in the recent window; {marked} carry an optional screenshot metadata marker. Last observed: {time}. Files may have been copied, renamed or edited. This does not prove a screenshot was taken here. Names, paths and image contents are not retained.",
"Executable-name metadata is unavailable ({failure}). A failed probe cannot establish that recording, sharing or remote access is absent.",
"Known {kind} executable name(s) observed: {names}. An application being open does not prove capture, sharing or an active remote session. No arguments, usernames or window titles are retained.",
"Known {kind} executable name(s) observed: {names}. An application being open does not prove capture, sharing or an active remote session. No arguments, usernames or window titles are retained. The process-name inventory is partial; protected entries remain unknown.",
"No allowlisted {kind} executable name was observed. Renamed applications, browser capture, background components and unlisted tools can be missed; this is not a global negative observation.",
"Clipboard format/sequence metadata is unavailable ({failure}). No clipboard data is read. Clipboard-only captures remain unknown.",
"{count} clipboard image-format change(s) in the recent window. Last observed: {time}. An ordinary copied image has the same signal; this does not establish a screenshot. Clipboard contents are never read."
],
sys: {
"19zvrop": "キャプチャ関連のメタデータ監視は無効です。キャプチャがないとは推定できません。",
xg9tko: "最近の期間に新規または変更されたスクリーンショット風の画像ファイル: {count} 件。うち {marked} 件に任意のスクリーンショット用メタデータの目印があります。最終検出: {time}。ファイルはコピー、名前の変更、編集を経ている可能性があります。ここでスクリーンショットが撮られた証拠ではありません。名前、パス、画像の内容は保持しません。",
"1kb9wef": "実行ファイル名のメタデータは利用できません（{failure}）。取得に失敗した確認からは、録画、共有、リモートアクセスがないとは確定できません。",
vji4dh: "既知の実行ファイル名（{kind}）を検出: {names}。アプリケーションが開いていても、キャプチャ、共有、リモートセッションが行われている証拠にはなりません。引数、ユーザー名、ウィンドウタイトルは保持しません。",
"7otim5": "既知の実行ファイル名（{kind}）を検出: {names}。アプリケーションが開いていても、キャプチャ、共有、リモートセッションが行われている証拠にはなりません。引数、ユーザー名、ウィンドウタイトルは保持しません。プロセス名の一覧は不完全です。保護された項目は不明のままです。",
"928hk0": "リストにある実行ファイル名（{kind}）は検出されませんでした。名前を変えたアプリケーション、ブラウザーでのキャプチャ、バックグラウンドのコンポーネント、リストにないツールは見逃すことがあります。全体的に存在しないという観測ではありません。",
"1g64ptp": "クリップボードの形式と変更番号のメタデータは利用できません（{failure}）。クリップボードのデータは読み取りません。クリップボードだけに送られたキャプチャは不明のままです。",
hkxk61: "最近の期間にクリップボードが画像形式に変わった回数: {count} 回。最終検出: {time}。普通にコピーした画像でも同じ信号になるため、スクリーンショットの証拠にはなりません。クリップボードの内容は一切読み取りません。",
"1jhq8fd": "スクリーンショットフォルダーのメタデータ監視は無効です。",
"1fiayoc": "実行ファイル名のメタデータ監視は無効です。",
tac83b: "クリップボードのメタデータ監視は既定で無効です。明示的に有効にすると、変更番号と画像形式のメタデータだけを監視し、クリップボードの内容は一切見ません。",
"1qy11yf": "監視対象のスクリーンショットフォルダーを一つも調べられませんでした。フォルダーがまだ存在しない、アクセスが拒否された、または場所が利用できない可能性があります。キャプチャがなかったとは言えません。",
"1wban73": "フォルダーのメタデータの対象範囲が不完全か、上限付きのディレクトリ走査が上限に達しました。より小さく、アクセスできるフォルダーを選んでください。読み取っていない項目や他の保存場所は不明のままです。",
"1ob0y0d": "最近の期間、最初の基準時点以降、監視対象フォルダーに新しいスクリーンショット風のファイルは検出されませんでした。他のフォルダー、クリップボードだけのキャプチャ、削除されたファイル、名前やメタデータが一致しないアプリケーションは対象外です。",
"9bxb56": "一部の実行ファイル名のメタデータは保護されているか、アクセスできません。読み取れた名前にリストとの一致はありませんでしたが、不完全な一覧からは存在しないとは確定できません。引数やウィンドウタイトルは読み取りません。",
"11htb4e": "最近の期間、最初の基準時点以降にクリップボードが画像形式に変わったことは検出されませんでした。テキストのみの形式や対応していない形式は対象外です。クリップボードの内容は読み取りません。"
},
sysw: {
screenshot: "スクリーンショット用",
"recording-capable": "録画可能",
"sharing-capable": "共有可能",
"remote-access-capable": "リモートアクセス可能"
}
});
