<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es">
<context>
    <name>ScanPage</name>
    <message>
        <source>Abort</source>
        <comment>Button text</comment>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>Finish</source>
        <comment>Button text</comment>
        <translation>Finalizar</translation>
    </message>
    <message>
        <source>No virus found. </source>
        <comment>Scan result</comment>
        <translation>No se encontraron virus. </translation>
    </message>
    <message>
        <source>Pause</source>
        <comment>Button text</comment>
        <translation>Pausa</translation>
    </message>
    <message>
        <source>Scan finished. </source>
        <comment>Scan result</comment>
        <translation>Análisis finalizado. </translation>
    </message>
    <message>
        <source>Start scan</source>
        <comment>Button text</comment>
        <translation>Iniciar análisis</translation>
    </message>
    <message>
        <source>Scan aborted. </source>
        <comment>Scan result</comment>
        <translation>Análisis cancelado. </translation>
    </message>
    <message>
        <source>Socket error. </source>
        <comment>Scan result</comment>
        <translation>Error de conexión. </translation>
    </message>
    <message>
        <source>No running engines. </source>
        <comment>Scan result</comment>
        <translation>No hay motores en ejecución. </translation>
    </message>
    <message>
        <source>Preparing for the scan...</source>
        <comment>Scan info</comment>
        <translation>Preparando el análisis...</translation>
    </message>
    <message>
        <source>Scanning</source>
        <comment>Scan info</comment>
        <translation>Analizando</translation>
    </message>
    <message>
        <source>No file was scanned.</source>
        <comment>Scan result</comment>
        <translation>No se analizó ningún archivo.</translation>
    </message>
    <message>
        <source>Suspicious discovery %1, virus %2, total scanned %3</source>
        <comment>Scan result</comment>
        <translation>Hallazgos sospechosos %1, virus %2, total analizados %3</translation>
    </message>
    <message>
        <source>No virus found, but %1 of %2 files could not be scanned.</source>
        <comment>Scan result</comment>
        <translation>No se encontraron virus, pero %1 de %2 archivos no se pudieron analizar.</translation>
    </message>
    <message>
        <source>Resume</source>
        <comment>Button text</comment>
        <translation>Reanudar</translation>
    </message>
    <message>
        <source>Are you sure you want to abort the virus scan?</source>
        <comment>Message text</comment>
        <translation>¿Seguro que desea cancelar el análisis de virus?</translation>
    </message>
    <message>
        <source>Are you sure you want to leave the virus without taking any actions?</source>
        <comment>Message box text</comment>
        <translation>¿Seguro que desea dejar el virus sin tomar ninguna medida?</translation>
    </message>
</context>
<context>
    <name>ScanPageClass</name>
    <message>
        <source>Abort</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>No</source>
        <translation>No</translation>
    </message>
    <message>
        <source>Options</source>
        <translation>Opciones</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Pausa</translation>
    </message>
    <message>
        <source>Scan</source>
        <translation>Análisis</translation>
    </message>
    <message>
        <source>Scan complete system</source>
        <translation>Analizar todo el sistema</translation>
    </message>
    <message>
        <source>Scan files/folders</source>
        <translation>Analizar archivos/carpetas</translation>
    </message>
    <message>
        <source>Scan system areas</source>
        <translation>Analizar áreas del sistema</translation>
    </message>
    <message>
        <source>Scope</source>
        <translation>Ámbito</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Configuración</translation>
    </message>
    <message>
        <source>Start scan</source>
        <translation>Iniciar análisis</translation>
    </message>
    <message>
        <source>Start the previous scan now?</source>
        <translation>¿Iniciar ahora el análisis anterior?</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Sí</translation>
    </message>
</context>
</TS>
