// German (Deutsch): the live capture monitor's lines. Every name and
// placeholder is as in lang/capture/en.js (tests/web/i18n.test.mjs checks).
"use strict";
window.CorvaneI18n.addTexts("de", {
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
"19zvrop": "Die Überwachung aufnahmebezogener Metadaten ist ausgeschaltet. Daraus lässt sich keine Abwesenheit von Aufnahmen ableiten.",
xg9tko: "Neue oder geänderte bildschirmfotoartige Bilddateien im jüngsten Zeitraum: {count}; davon tragen {marked} eine optionale Bildschirmfoto-Markierung in den Metadaten. Zuletzt beobachtet: {time}. Die Dateien können kopiert, umbenannt oder bearbeitet worden sein. Das belegt nicht, dass hier ein Bildschirmfoto aufgenommen wurde. Namen, Pfade und Bildinhalte werden nicht gespeichert.",
"1kb9wef": "Metadaten zu Programmnamen sind nicht verfügbar ({failure}). Eine fehlgeschlagene Abfrage kann nicht belegen, dass keine Aufnahme, keine Freigabe und kein Fernzugriff stattfindet.",
vji4dh: "Bekannte Programmnamen beobachtet ({kind}): {names}. Dass eine Anwendung geöffnet ist, belegt keine Aufnahme, keine Freigabe und keine aktive Fernsitzung. Argumente, Benutzernamen und Fenstertitel werden nicht gespeichert.",
"7otim5": "Bekannte Programmnamen beobachtet ({kind}): {names}. Dass eine Anwendung geöffnet ist, belegt keine Aufnahme, keine Freigabe und keine aktive Fernsitzung. Argumente, Benutzernamen und Fenstertitel werden nicht gespeichert. Die Liste der Prozessnamen ist unvollständig; geschützte Einträge bleiben unbekannt.",
"928hk0": "Kein Programmname aus der Liste beobachtet ({kind}). Umbenannte Anwendungen, Aufnahmen im Browser, Hintergrundkomponenten und nicht gelistete Werkzeuge können übersehen werden; dies ist keine umfassende Negativbeobachtung.",
"1g64ptp": "Metadaten zu Format und Änderungszähler der Zwischenablage sind nicht verfügbar ({failure}). Es werden keine Daten der Zwischenablage gelesen. Aufnahmen, die nur in der Zwischenablage landen, bleiben unbekannt.",
hkxk61: "Wechsel der Zwischenablage zu einem Bildformat im jüngsten Zeitraum: {count}. Zuletzt beobachtet: {time}. Ein gewöhnlich kopiertes Bild erzeugt dasselbe Signal; das belegt kein Bildschirmfoto. Inhalte der Zwischenablage werden nie gelesen.",
"1jhq8fd": "Die Überwachung der Metadaten von Bildschirmfoto-Ordnern ist ausgeschaltet.",
"1fiayoc": "Die Überwachung der Metadaten zu Programmnamen ist ausgeschaltet.",
tac83b: "Die Überwachung der Metadaten der Zwischenablage ist standardmäßig ausgeschaltet. Schalten Sie sie ausdrücklich ein, um nur Änderungszähler und Bildformat-Metadaten zu beobachten, nie den Inhalt der Zwischenablage.",
"1qy11yf": "Kein überwachter Bildschirmfoto-Ordner konnte geprüft werden. Ein Ordner existiert vielleicht noch nicht, der Zugriff kann verweigert sein oder sein Ort ist nicht verfügbar. Aufnahmen lassen sich nicht ausschließen.",
"1wban73": "Die Metadaten der Ordner sind unvollständig erfasst oder die begrenzte Verzeichnissuche hat ihr Limit erreicht. Wählen Sie einen kleineren, zugänglichen Ordner. Nicht gelesene Einträge und andere Speicherorte bleiben unbekannt.",
"1ob0y0d": "Seit dem ersten Abgleich wurde im jüngsten Zeitraum in den überwachten Ordnern keine neue bildschirmfotoartige Datei beobachtet. Andere Ordner, Aufnahmen nur in der Zwischenablage, gelöschte Dateien und Anwendungen ohne passende Namen oder Metadaten liegen außerhalb der Abdeckung.",
"9bxb56": "Einige Metadaten zu Programmnamen sind geschützt oder nicht zugänglich. Unter den lesbaren Namen fand sich kein Treffer aus der Liste, doch die unvollständige Bestandsaufnahme kann keine Abwesenheit belegen. Argumente und Fenstertitel werden nicht gelesen.",
"11htb4e": "Nach dem ersten Abgleich wurde im jüngsten Zeitraum kein Wechsel der Zwischenablage zu einem Bildformat beobachtet. Reine Textformate und nicht unterstützte Formate liegen außerhalb der Abdeckung. Inhalte der Zwischenablage werden nicht gelesen."
},
sysw: {
screenshot: "Bildschirmfoto-Programme",
"recording-capable": "aufnahmefähige Programme",
"sharing-capable": "freigabefähige Programme",
"remote-access-capable": "fernzugriffsfähige Programme"
}
});
