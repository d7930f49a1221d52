<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es">
<context>
    <name>ScopeChooser</name>
    <message>
        <source>Add folder ...</source>
        <comment>Button text</comment>
        <translation>Añadir carpeta...</translation>
    </message>
    <message>
        <source>Remove</source>
        <comment>Button text</comment>
        <translation>Eliminar</translation>
    </message>
    <message>
        <source>Scope</source>
        <comment>Dialog title</comment>
        <translation>Ámbito</translation>
    </message>
</context>
<context>
    <name>TaskEditDialog</name>
    <message>
        <source>OK</source>
        <comment>Button text</comment>
        <translation>Aceptar</translation>
    </message>
    <message>
        <source>Cancel</source>
        <comment>Button text</comment>
        <translation>Cancelar</translation>
    </message>
</context>
<context>
    <name>TaskEditDialogClass</name>
    <message>
        <source>All files</source>
        <translation>Todos los archivos</translation>
    </message>
    <message>
        <source>Allow the user to halt or cancel the scan job</source>
        <translation>Permitir al usuario detener o cancelar el análisis</translation>
    </message>
    <message>
        <source>Archives</source>
        <translation>Archivos comprimidos</translation>
    </message>
    <message>
        <source>Both engines - optimized performance (recommended)</source>
        <translation>Ambos motores: rendimiento optimizado (recomendado)</translation>
    </message>
    <message>
        <source>Daily</source>
        <translation>Diario</translation>
    </message>
    <message>
        <source>Dialog</source>
        <translation>Diálogo</translation>
    </message>
    <message>
        <source>Disinfect</source>
        <translation>Desinfectar</translation>
    </message>
    <message>
        <source>Email archives</source>
        <translation>Archivos de correo electrónico</translation>
    </message>
    <message>
        <source>File types:</source>
        <translation>Tipos de archivo:</translation>
    </message>
    <message>
        <source>Friday</source>
        <translation>Viernes</translation>
    </message>
    <message>
        <source>Group</source>
        <translation>Grupo</translation>
    </message>
    <message>
        <source>Heuristics</source>
        <translation>Heurística</translation>
    </message>
    <message>
        <source>High (short scan time)</source>
        <translation>Alta (análisis breve)</translation>
    </message>
    <message>
        <source>Hourly</source>
        <translation>Cada hora</translation>
    </message>
    <message>
        <source>If disinfection fails:</source>
        <translation>Si falla la desinfección:</translation>
    </message>
    <message>
        <source>Job Name:</source>
        <translation>Nombre de la tarea:</translation>
    </message>
    <message>
        <source>Log only</source>
        <translation>Solo registrar</translation>
    </message>
    <message>
        <source>Low (long scan time)</source>
        <translation>Baja (análisis largo)</translation>
    </message>
    <message>
        <source>Medium (medium scan time)</source>
        <translation>Media (análisis de duración media)</translation>
    </message>
    <message>
        <source>Monday</source>
        <translation>Lunes</translation>
    </message>
    <message>
        <source>Monthly</source>
        <translation>Mensual</translation>
    </message>
    <message>
        <source>Move file to Quarantine</source>
        <translation>Mover el archivo a cuarentena</translation>
    </message>
    <message>
        <source>Notify the user when a virus has been found</source>
        <translation>Avisar al usuario cuando se encuentre un virus</translation>
    </message>
    <message>
        <source>On system startup</source>
        <translation>Al iniciar el sistema</translation>
    </message>
    <message>
        <source>Only engine A (Detection: very good / Performance: very good)</source>
        <translation>Solo motor A (detección: muy buena / rendimiento: muy bueno)</translation>
    </message>
    <message>
        <source>Only engine B (Detection: good / Performance: optimal)</source>
        <translation>Solo motor B (detección: buena / rendimiento: óptimo)</translation>
    </message>
    <message>
        <source>Only program files and documents</source>
        <translation>Solo archivos de programa y documentos</translation>
    </message>
    <message>
        <source>Quarantine</source>
        <translation>Cuarentena</translation>
    </message>
    <message>
        <source>Reaction to infected archives:</source>
        <translation>Reacción ante archivos comprimidos infectados:</translation>
    </message>
    <message>
        <source>Reaction to infected files:</source>
        <translation>Reacción ante archivos infectados:</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Eliminar</translation>
    </message>
    <message>
        <source>Remove infected file</source>
        <translation>Eliminar el archivo infectado</translation>
    </message>
    <message>
        <source>Report progress to ManagementServer every 2 minutes</source>
        <translation>Informar del progreso al ManagementServer cada 2 minutos</translation>
    </message>
    <message>
        <source>Saturday</source>
        <translation>Sábado</translation>
    </message>
    <message>
        <source>Scan for dialers, spyware, adware and riskware</source>
        <translation>Buscar marcadores, spyware, adware y riskware</translation>
    </message>
    <message>
        <source>Scan for rootkits</source>
        <translation>Buscar rootkits</translation>
    </message>
    <message>
        <source>Scan local hard drives</source>
        <translation>Analizar discos duros locales</translation>
    </message>
    <message>
        <source>Scan memory and autostart</source>
        <translation>Analizar memoria e inicio automático</translation>
    </message>
    <message>
        <source>Scan the following folders:</source>
        <translation>Analizar las siguientes carpetas:</translation>
    </message>
    <message>
        <source>Scanner</source>
        <translation>Analizador</translation>
    </message>
    <message>
        <source>Scanner priority:</source>
        <translation>Prioridad del análisis:</translation>
    </message>
    <message>
        <source>Schedule</source>
        <translation>Programación</translation>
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
        <source>Shut down client after scan job</source>
        <translation>Apagar el equipo tras el análisis</translation>
    </message>
    <message>
        <source>Start job after system startup</source>
        <translation>Iniciar la tarea tras el inicio del sistema</translation>
    </message>
    <message>
        <source>Sunday</source>
        <translation>Domingo</translation>
    </message>
    <message>
        <source>System areas</source>
        <translation>Áreas del sistema</translation>
    </message>
    <message>
        <source>Thursday</source>
        <translation>Jueves</translation>
    </message>
    <message>
        <source>Tuesday</source>
        <translation>Martes</translation>
    </message>
    <message>
        <source>Use all available CPUs (short scan time, high CPU load)</source>
        <translation>Usar todas las CPU disponibles (análisis breve, carga alta)</translation>
    </message>
    <message>
        <source>Use engines:</source>
        <translation>Usar motores:</translation>
    </message>
    <message>
        <source>Use start date</source>
        <translation>Usar fecha de inicio</translation>
    </message>
    <message>
        <source>Wednesday</source>
        <translation>Miércoles</translation>
    </message>
    <message>
        <source>Weekly</source>
        <translation>Semanal</translation>
    </message>
    <message>
        <source>day of month</source>
        <translation>día del mes</translation>
    </message>
    <message>
        <source>each</source>
        <translation>cada</translation>
    </message>
    <message>
        <source>minute(s) past the hour</source>
        <translation>minuto(s) después de la hora en punto</translation>
    </message>
</context>
<context>
    <name>TaskPage</name>
    <message>
        <source>Once</source>
        <comment>Scan info</comment>
        <translation>Una vez</translation>
    </message>
    <message>
        <source>Hourly</source>
        <comment>Scan info</comment>
        <translation>Cada hora</translation>
    </message>
    <message>
        <source>Daily</source>
        <comment>Scan info</comment>
        <translation>Diario</translation>
    </message>
    <message>
        <source>Weekly</source>
        <comment>Scan info</comment>
        <translation>Semanal</translation>
    </message>
    <message>
        <source>Monthly</source>
        <comment>Scan info</comment>
        <translation>Mensual</translation>
    </message>
    <message>
        <source>System startup</source>
        <comment>Scan info</comment>
        <translation>Inicio del sistema</translation>
    </message>
    <message>
        <source>Unknown</source>
        <comment>Scan info</comment>
        <translation>Desconocido</translation>
    </message>
    <message>
        <source>pending</source>
        <comment>Scan status</comment>
        <translation>pendiente</translation>
    </message>
    <message>
        <source>finished</source>
        <comment>Scan status</comment>
        <translation>finalizada</translation>
    </message>
    <message>
        <source>error</source>
        <comment>Scan status</comment>
        <translation>error</translation>
    </message>
    <message>
        <source>executed</source>
        <comment>Scan status</comment>
        <translation>ejecutada</translation>
    </message>
    <message>
        <source>run it now</source>
        <comment>Scan status</comment>
        <translation>ejecutar ahora</translation>
    </message>
    <message>
        <source>cancelled</source>
        <comment>Scan status</comment>
        <translation>cancelada</translation>
    </message>
    <message>
        <source>stopped</source>
        <comment>Scan status</comment>
        <translation>detenida</translation>
    </message>
    <message>
        <source>removing</source>
        <comment>Scan status</comment>
        <translation>eliminando</translation>
    </message>
    <message>
        <source>running</source>
        <comment>Scan status</comment>
        <translation>en ejecución</translation>
    </message>
    <message>
        <source>ID</source>
        <comment>Scan info</comment>
        <translation>ID</translation>
    </message>
    <message>
        <source>Name</source>
        <comment>Scan info</comment>
        <translation>Nombre</translation>
    </message>
    <message>
        <source>Type</source>
        <comment>Scan info</comment>
        <translation>Tipo</translation>
    </message>
    <message>
        <source>Status</source>
        <comment>Scan info</comment>
        <translation>Estado</translation>
    </message>
    <message>
        <source>Last execution</source>
        <comment>Scan info</comment>
        <translation>Última ejecución</translation>
    </message>
    <message>
        <source>Interval</source>
        <comment>Scan info</comment>
        <translation>Intervalo</translation>
    </message>
    <message>
        <source>Periodic</source>
        <comment>Scan info</comment>
        <translation>Periodicidad</translation>
    </message>
    <message>
        <source>Scope</source>
        <comment>Scan info</comment>
        <translation>Ámbito</translation>
    </message>
    <message>
        <source>HQS Task</source>
        <comment>Scan info</comment>
        <translation>Tareas del ManagementServer</translation>
    </message>
    <message>
        <source>SOD Task</source>
        <comment>Scan info</comment>
        <translation>Tareas propias</translation>
    </message>
    <message>
        <source>one time</source>
        <comment>Scan info</comment>
        <translation>una vez</translation>
    </message>
    <message>
        <source>periodic</source>
        <comment>Scan info</comment>
        <translation>periódica</translation>
    </message>
    <message>
        <source>Stop task</source>
        <comment>Button text</comment>
        <translation>Detener tarea</translation>
    </message>
    <message>
        <source>Start task</source>
        <comment>Button text</comment>
        <translation>Iniciar tarea</translation>
    </message>
</context>
<context>
    <name>TaskPageClass</name>
    <message>
        <source>Add task</source>
        <translation>Añadir tarea</translation>
    </message>
    <message>
        <source>Dialog</source>
        <translation>Diálogo</translation>
    </message>
    <message>
        <source>Modify task</source>
        <translation>Modificar tarea</translation>
    </message>
    <message>
        <source>Remove task</source>
        <translation>Eliminar tarea</translation>
    </message>
    <message>
        <source>Start task</source>
        <translation>Iniciar tarea</translation>
    </message>
</context>
</TS>
