// Spanish (Español): the live capture monitor's lines. Every name and
// placeholder is as in lang/capture/en.js (tests/web/i18n.test.mjs checks).
"use strict";
window.CorvaneI18n.addTexts("es", {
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
"19zvrop": "La supervisión de metadatos relacionados con la captura está desactivada. No se puede deducir que no haya captura.",
xg9tko: "Archivos de imagen nuevos o modificados con aspecto de captura de pantalla en el periodo reciente: {count}; {marked} llevan un marcador opcional de captura de pantalla en sus metadatos. Última observación: {time}. Los archivos pueden haberse copiado, renombrado o editado. Esto no demuestra que se haya hecho una captura de pantalla aquí. No se conservan nombres, rutas ni contenido de las imágenes.",
"1kb9wef": "Los metadatos de nombres de ejecutables no están disponibles ({failure}). Una comprobación fallida no puede demostrar que no haya grabación, uso compartido ni acceso remoto.",
vji4dh: "Nombres de ejecutables conocidos observados ({kind}): {names}. Que una aplicación esté abierta no demuestra captura, uso compartido ni una sesión remota activa. No se conservan argumentos, nombres de usuario ni títulos de ventana.",
"7otim5": "Nombres de ejecutables conocidos observados ({kind}): {names}. Que una aplicación esté abierta no demuestra captura, uso compartido ni una sesión remota activa. No se conservan argumentos, nombres de usuario ni títulos de ventana. El inventario de nombres de procesos es parcial; las entradas protegidas siguen siendo desconocidas.",
"928hk0": "No se observó ningún nombre de ejecutable de la lista ({kind}). Pueden pasar inadvertidos aplicaciones renombradas, capturas desde el navegador, componentes en segundo plano y herramientas no incluidas en la lista; esto no es una observación negativa global.",
"1g64ptp": "Los metadatos de formato y secuencia del portapapeles no están disponibles ({failure}). No se lee ningún dato del portapapeles. Las capturas que solo van al portapapeles siguen siendo desconocidas.",
hkxk61: "Cambios del portapapeles a un formato de imagen en el periodo reciente: {count}. Última observación: {time}. Una imagen copiada corriente da la misma señal; esto no demuestra una captura de pantalla. El contenido del portapapeles nunca se lee.",
"1jhq8fd": "La supervisión de metadatos de las carpetas de capturas de pantalla está desactivada.",
"1fiayoc": "La supervisión de metadatos de nombres de ejecutables está desactivada.",
tac83b: "La supervisión de metadatos del portapapeles está desactivada de forma predeterminada. Actívela expresamente para observar solo los metadatos de secuencia y de formato de imagen, nunca el contenido del portapapeles.",
"1qy11yf": "No se pudo examinar ninguna carpeta de capturas de pantalla supervisada. Puede que una carpeta aún no exista, que se deniegue el acceso o que su ubicación no esté disponible. No se puede descartar una captura.",
"1wban73": "La cobertura de metadatos de las carpetas es incompleta o el recorrido limitado de directorios alcanzó su límite. Elija una carpeta accesible más pequeña. Las entradas no leídas y otras ubicaciones de guardado siguen siendo desconocidas.",
"1ob0y0d": "No se observó ningún archivo nuevo con aspecto de captura de pantalla en las carpetas supervisadas desde el estado inicial durante el periodo reciente. Otras carpetas, las capturas que solo van al portapapeles, los archivos eliminados y las aplicaciones sin nombres ni metadatos coincidentes quedan fuera de la cobertura.",
"9bxb56": "Algunos metadatos de nombres de ejecutables están protegidos o son inaccesibles. No se vio ninguna coincidencia con la lista entre los nombres legibles, pero el inventario incompleto no puede demostrar la ausencia. No se leen argumentos ni títulos de ventana.",
"11htb4e": "No se observó ningún cambio del portapapeles a un formato de imagen después del estado inicial durante el periodo reciente. Los formatos de solo texto y no admitidos quedan fuera de la cobertura. No se lee el contenido del portapapeles."
},
sysw: {
screenshot: "herramientas de captura de pantalla",
"recording-capable": "herramientas de grabación",
"sharing-capable": "herramientas para compartir",
"remote-access-capable": "herramientas de acceso remoto"
}
});
