// French (Français): the live capture monitor's lines. Every name and
// placeholder is as in lang/capture/en.js (tests/web/i18n.test.mjs checks).
"use strict";
window.CorvaneI18n.addTexts("fr", {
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
"19zvrop": "La surveillance des métadonnées liées à la capture est désactivée. Aucune absence de capture ne peut en être déduite.",
xg9tko: "Nouveaux fichiers image ou fichiers modifiés ressemblant à des captures d’écran dans la période récente : {count} ; {marked} portent un marqueur facultatif de capture d’écran dans leurs métadonnées. Dernière observation : {time}. Les fichiers peuvent avoir été copiés, renommés ou modifiés. Cela ne prouve pas qu’une capture d’écran a été faite ici. Les noms, les chemins et le contenu des images ne sont pas conservés.",
"1kb9wef": "Les métadonnées des noms d’exécutables sont indisponibles ({failure}). Une sonde en échec ne peut établir l’absence d’enregistrement, de partage ou d’accès à distance.",
vji4dh: "Noms d’exécutables connus observés ({kind}) : {names}. Qu’une application soit ouverte ne prouve ni capture, ni partage, ni session à distance active. Aucun argument, nom d’utilisateur ou titre de fenêtre n’est conservé.",
"7otim5": "Noms d’exécutables connus observés ({kind}) : {names}. Qu’une application soit ouverte ne prouve ni capture, ni partage, ni session à distance active. Aucun argument, nom d’utilisateur ou titre de fenêtre n’est conservé. L’inventaire des noms de processus est partiel ; les entrées protégées restent inconnues.",
"928hk0": "Aucun nom d’exécutable de la liste observé ({kind}). Les applications renommées, la capture par le navigateur, les composants en arrière-plan et les outils hors liste peuvent échapper à la détection ; ce n’est pas une observation négative globale.",
"1g64ptp": "Les métadonnées de format et de séquence du presse-papiers sont indisponibles ({failure}). Aucune donnée du presse-papiers n’est lue. Les captures copiées uniquement dans le presse-papiers restent inconnues.",
hkxk61: "Changements du presse-papiers vers un format d’image dans la période récente : {count}. Dernière observation : {time}. Une image copiée ordinaire donne le même signal ; cela n’établit pas une capture d’écran. Le contenu du presse-papiers n’est jamais lu.",
"1jhq8fd": "La surveillance des métadonnées des dossiers de captures d’écran est désactivée.",
"1fiayoc": "La surveillance des métadonnées des noms d’exécutables est désactivée.",
tac83b: "La surveillance des métadonnées du presse-papiers est désactivée par défaut. Activez-la explicitement pour n’observer que les métadonnées de séquence et de format d’image, jamais le contenu du presse-papiers.",
"1qy11yf": "Aucun dossier de captures d’écran surveillé n’a pu être examiné. Un dossier n’existe peut-être pas encore, l’accès peut être refusé ou son emplacement indisponible. Une capture ne peut pas être exclue.",
"1wban73": "La couverture des métadonnées des dossiers est incomplète ou le parcours limité des répertoires a atteint sa limite. Choisissez un dossier accessible plus petit. Les entrées non lues et les autres emplacements d’enregistrement restent inconnus.",
"1ob0y0d": "Aucun nouveau fichier ressemblant à une capture d’écran n’a été observé dans les dossiers surveillés depuis l’état initial, dans la période récente. Les autres dossiers, les captures copiées uniquement dans le presse-papiers, les fichiers supprimés et les applications sans noms ni métadonnées correspondants sont hors couverture.",
"9bxb56": "Certaines métadonnées de noms d’exécutables sont protégées ou inaccessibles. Aucune correspondance avec la liste n’a été vue parmi les noms lisibles, mais l’inventaire incomplet ne peut établir une absence. Aucun argument ni titre de fenêtre n’est lu.",
"11htb4e": "Aucun changement du presse-papiers vers un format d’image n’a été observé après l’état initial dans la période récente. Les formats texte seul et non pris en charge sont hors couverture. Le contenu du presse-papiers n’est pas lu."
},
sysw: {
screenshot: "outils de capture d’écran",
"recording-capable": "outils d’enregistrement",
"sharing-capable": "outils de partage",
"remote-access-capable": "outils d’accès à distance"
}
});
