// Simplified Chinese (简体中文): the live capture monitor's lines. Every name and
// placeholder is as in lang/capture/en.js (tests/web/i18n.test.mjs checks).
"use strict";
window.CorvaneI18n.addTexts("zh-Hans", {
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
"19zvrop": "与捕获相关的元数据监测已停用。无法据此推断没有捕获。",
xg9tko: "近期窗口内新增或更改的截图类图像文件：{count} 个；其中 {marked} 个带有可选的截图元数据标记。最近一次观察到：{time}。这些文件可能经过复制、重命名或编辑。这并不能证明在此截取了屏幕。不保留名称、路径和图像内容。",
"1kb9wef": "可执行文件名元数据不可用（{failure}）。失败的探测无法证明没有录制、共享或远程访问。",
vji4dh: "检测到已知的可执行文件名（{kind}）：{names}。应用处于打开状态并不能证明正在捕获、共享或存在活动的远程会话。不保留参数、用户名或窗口标题。",
"7otim5": "检测到已知的可执行文件名（{kind}）：{names}。应用处于打开状态并不能证明正在捕获、共享或存在活动的远程会话。不保留参数、用户名或窗口标题。进程名清单不完整；受保护的条目仍然未知。",
"928hk0": "未检测到列表中的可执行文件名（{kind}）。重命名的应用、浏览器捕获、后台组件和未列出的工具可能被遗漏；这不是全局性的否定观察。",
"1g64ptp": "剪贴板格式/序列元数据不可用（{failure}）。不读取剪贴板数据。仅存在于剪贴板中的截图仍然未知。",
hkxk61: "近期窗口内剪贴板变为图像格式的次数：{count}。最近一次观察到：{time}。普通复制的图像也会产生相同信号；这不能证明截取了屏幕。从不读取剪贴板内容。",
"1jhq8fd": "截图文件夹元数据监测已停用。",
"1fiayoc": "可执行文件名元数据监测已停用。",
tac83b: "剪贴板元数据监测默认关闭。需明确启用，启用后只观察序列和图像格式元数据，绝不读取剪贴板内容。",
"1qy11yf": "无法检查任何受监测的截图文件夹。文件夹可能尚不存在、访问可能被拒绝，或其位置不可用。不能排除捕获。",
"1wban73": "文件夹元数据覆盖不完整，或有界的目录扫描已达到上限。请选择一个更小且可访问的文件夹。未读取的条目和其他保存位置仍然未知。",
"1ob0y0d": "自初始基线以来，近期窗口内在受监测的文件夹中未观察到新的截图类文件。其他文件夹、仅存在于剪贴板中的截图、已删除的文件以及名称或元数据不匹配的应用不在覆盖范围内。",
"9bxb56": "部分可执行文件名元数据受保护或无法访问。在可读取的名称中未发现与列表匹配的项，但不完整的清单无法证明不存在。不读取参数或窗口标题。",
"11htb4e": "自初始基线以来，近期窗口内未观察到剪贴板变为图像格式。纯文本和不受支持的格式不在覆盖范围内。不读取剪贴板内容。"
},
sysw: {
screenshot: "截图",
"recording-capable": "可录制",
"sharing-capable": "可共享",
"remote-access-capable": "可远程访问"
}
});
