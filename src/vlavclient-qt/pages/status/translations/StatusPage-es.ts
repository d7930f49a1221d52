<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es">
<context>
    <name>StatusPage</name>
    <message>
        <source>Your computer is being protected</source>
        <comment>Protection status</comment>
        <translation>Su equipo está protegido</translation>
    </message>
    <message>
        <source>Your computer is at risk</source>
        <comment>Protection status</comment>
        <translation>Su equipo está en riesgo</translation>
    </message>
    <message>
        <source>Not yet done.</source>
        <comment>Update status</comment>
        <translation>Aún no realizado.</translation>
    </message>
    <message>
        <source>Suspicious discovery %1, virus %2</source>
        <comment>Scan result</comment>
        <translation>Hallazgos sospechosos %1, virus %2</translation>
    </message>
    <message>
        <source>No virus found.</source>
        <comment>Scan result</comment>
        <translation>No se encontraron virus.</translation>
    </message>
    <message>
        <source>Not yet done.</source>
        <comment>Scan stauts</comment>
        <translation>Aún no realizado.</translation>
    </message>
    <message>
        <source>Today </source>
        <comment>Scan info</comment>
        <translation>Hoy </translation>
    </message>
    <message>
        <source>Yesterday </source>
        <comment>Scan info</comment>
        <translation>Ayer </translation>
    </message>
</context>
<context>
    <name>StatusPageClass</name>
    <message>
        <source>Status</source>
        <translation>Estado</translation>
    </message>
    <message>
        <source>Your computer is at risk</source>
        <translation>Su equipo está en riesgo</translation>
    </message>
    <message>
        <source>Monitor</source>
        <translation>Monitor</translation>
    </message>
    <message>
        <source>Enabled</source>
        <translation>Activado</translation>
    </message>
    <message>
        <source>Disabled</source>
        <translation>Desactivado</translation>
    </message>
    <message>
        <source>Disabled until next reboot</source>
        <translation>Desactivado hasta el próximo reinicio</translation>
    </message>
    <message>
        <source>Disabled for 5 minutes</source>
        <translation>Desactivado durante 5 minutos</translation>
    </message>
    <message>
        <source>Disabled for 10 minutes</source>
        <translation>Desactivado durante 10 minutos</translation>
    </message>
    <message>
        <source>Disabled for 15 minutes</source>
        <translation>Desactivado durante 15 minutos</translation>
    </message>
    <message>
        <source>Disabled for 30 minutes</source>
        <translation>Desactivado durante 30 minutos</translation>
    </message>
    <message>
        <source>Disabled for 1 hour</source>
        <translation>Desactivado durante 1 hora</translation>
    </message>
    <message>
        <source>Disabled for 2 hours</source>
        <translation>Desactivado durante 2 horas</translation>
    </message>
    <message>
        <source>Disabled for 4 hours</source>
        <translation>Desactivado durante 4 horas</translation>
    </message>
    <message>
        <source>Latest scan</source>
        <translation>Último análisis</translation>
    </message>
    <message>
        <source>Not yet done.</source>
        <translation>Aún no realizado.</translation>
    </message>
    <message>
        <source>Scan computer now</source>
        <translation>Analizar el equipo ahora</translation>
    </message>
    <message>
        <source>Latest update</source>
        <translation>Última actualización</translation>
    </message>
    <message>
        <source>Update now</source>
        <translation>Actualizar ahora</translation>
    </message>
</context>
</TS>
