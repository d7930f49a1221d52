<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es">
<context>
    <name>ScanOptionDisplayTab</name>
    <message>
        <source>All files types</source>
        <comment>Scan option</comment>
        <translation>Todos los tipos de archivo</translation>
    </message>
    <message>
        <source>Log only</source>
        <comment>Scan action</comment>
        <translation>Solo registrar</translation>
    </message>
    <message>
        <source>Disinfect</source>
        <comment>Scan action</comment>
        <translation>Desinfectar</translation>
    </message>
    <message>
        <source>Remove</source>
        <comment>Scan action</comment>
        <translation>Eliminar</translation>
    </message>
    <message>
        <source>Move to Quarantine</source>
        <comment>Scan action</comment>
        <translation>Mover a cuarentena</translation>
    </message>
    <message>
        <source>Ask user</source>
        <comment>Scan action</comment>
        <translation>Preguntar al usuario</translation>
    </message>
    <message>
        <source>Only program files and documents</source>
        <comment>Scan option</comment>
        <translation>Solo archivos de programa y documentos</translation>
    </message>
</context>
<context>
    <name>ScanOptionDisplayTabClass</name>
    <message>
        <source>Exceptions</source>
        <translation>Excepciones</translation>
    </message>
    <message>
        <source>File types</source>
        <translation>Tipos de archivo</translation>
    </message>
    <message>
        <source>Form</source>
        <translation>Formulario</translation>
    </message>
    <message>
        <source>Heuristics</source>
        <translation>Heurística</translation>
    </message>
    <message>
        <source>Ignore archives larger than</source>
        <translation>Omitir archivos comprimidos mayores de</translation>
    </message>
    <message>
        <source>Ignore files larger than</source>
        <translation>Omitir archivos mayores de</translation>
    </message>
    <message>
        <source>Reaction to infected archives</source>
        <translation>Reacción ante archivos comprimidos infectados</translation>
    </message>
    <message>
        <source>Reaction to infected files</source>
        <translation>Reacción ante archivos infectados</translation>
    </message>
    <message>
        <source>Scan archives</source>
        <translation>Analizar archivos comprimidos</translation>
    </message>
    <message>
        <source>Scan system areas</source>
        <translation>Analizar áreas del sistema</translation>
    </message>
</context>
<context>
    <name>ScanOptionTab</name>
    <message>
        <source>Block file access</source>
        <comment>Scan action</comment>
        <translation>Bloquear el acceso al archivo</translation>
    </message>
    <message>
        <source>Disinfect</source>
        <comment>Scan action</comment>
        <translation>Desinfectar</translation>
    </message>
    <message>
        <source>Remove</source>
        <comment>Scan action</comment>
        <translation>Eliminar</translation>
    </message>
    <message>
        <source>Move To Quarantine</source>
        <comment>Scan action</comment>
        <translation>Mover a cuarentena</translation>
    </message>
</context>
<context>
    <name>ScanOptionTabClass</name>
    <message>
        <source>Advanced</source>
        <translation>Avanzado</translation>
    </message>
    <message>
        <source>All file types</source>
        <translation>Todos los tipos de archivo</translation>
    </message>
    <message>
        <source>Disinfect</source>
        <translation>Desinfectar</translation>
    </message>
    <message>
        <source>Exceptions</source>
        <translation>Excepciones</translation>
    </message>
    <message>
        <source>File types</source>
        <translation>Tipos de archivo</translation>
    </message>
    <message>
        <source>Form</source>
        <translation>Formulario</translation>
    </message>
    <message>
        <source>Heuristics</source>
        <translation>Heurística</translation>
    </message>
    <message>
        <source>Ignore archives larger than</source>
        <translation>Omitir archivos comprimidos mayores de</translation>
    </message>
    <message>
        <source>Ignore files larger than</source>
        <translation>Omitir archivos mayores de</translation>
    </message>
    <message>
        <source>Log only</source>
        <translation>Solo registrar</translation>
    </message>
    <message>
        <source>Move to Quarantine</source>
        <translation>Mover a cuarentena</translation>
    </message>
    <message>
        <source>Only program files and documents</source>
        <translation>Solo archivos de programa y documentos</translation>
    </message>
    <message>
        <source>Reaction to infected archives</source>
        <translation>Reacción ante archivos comprimidos infectados</translation>
    </message>
    <message>
        <source>Reaction to infected files</source>
        <translation>Reacción ante archivos infectados</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Eliminar</translation>
    </message>
    <message>
        <source>Scan archives</source>
        <translation>Analizar archivos comprimidos</translation>
    </message>
    <message>
        <source>Scan network drives</source>
        <translation>Analizar unidades de red</translation>
    </message>
    <message>
        <source>Scan system areas</source>
        <translation>Analizar áreas del sistema</translation>
    </message>
    <message>
        <source>kB</source>
        <translation>kB</translation>
    </message>
</context>
</TS>
