<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="pt">
<context>
    <name>ScopeChooser</name>
    <message>
        <source>Add folder ...</source>
        <comment>Button text</comment>
        <translation>Adicionar pasta...</translation>
    </message>
    <message>
        <source>Remove</source>
        <comment>Button text</comment>
        <translation>Remover</translation>
    </message>
    <message>
        <source>Scope</source>
        <comment>Dialog title</comment>
        <translation>Âmbito</translation>
    </message>
</context>
<context>
    <name>TaskEditDialog</name>
    <message>
        <source>OK</source>
        <comment>Button text</comment>
        <translation>OK</translation>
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
        <translation>Todos os ficheiros</translation>
    </message>
    <message>
        <source>Allow the user to halt or cancel the scan job</source>
        <translation>Permitir ao utilizador suspender ou cancelar a verificação</translation>
    </message>
    <message>
        <source>Archives</source>
        <translation>Arquivos</translation>
    </message>
    <message>
        <source>Both engines - optimized performance (recommended)</source>
        <translation>Ambos os motores - desempenho otimizado (recomendado)</translation>
    </message>
    <message>
        <source>Daily</source>
        <translation>Diariamente</translation>
    </message>
    <message>
        <source>Dialog</source>
        <translation>Caixa de diálogo</translation>
    </message>
    <message>
        <source>Disinfect</source>
        <translation>Desinfetar</translation>
    </message>
    <message>
        <source>Email archives</source>
        <translation>Arquivos de correio eletrónico</translation>
    </message>
    <message>
        <source>File types:</source>
        <translation>Tipos de ficheiro:</translation>
    </message>
    <message>
        <source>Friday</source>
        <translation>Sexta-feira</translation>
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
        <translation>Alta (verificação curta)</translation>
    </message>
    <message>
        <source>Hourly</source>
        <translation>De hora a hora</translation>
    </message>
    <message>
        <source>If disinfection fails:</source>
        <translation>Se a desinfeção falhar:</translation>
    </message>
    <message>
        <source>Job Name:</source>
        <translation>Nome da tarefa:</translation>
    </message>
    <message>
        <source>Log only</source>
        <translation>Apenas registar</translation>
    </message>
    <message>
        <source>Low (long scan time)</source>
        <translation>Baixa (verificação longa)</translation>
    </message>
    <message>
        <source>Medium (medium scan time)</source>
        <translation>Média (verificação de duração média)</translation>
    </message>
    <message>
        <source>Monday</source>
        <translation>Segunda-feira</translation>
    </message>
    <message>
        <source>Monthly</source>
        <translation>Mensalmente</translation>
    </message>
    <message>
        <source>Move file to Quarantine</source>
        <translation>Mover o ficheiro para a quarentena</translation>
    </message>
    <message>
        <source>Notify the user when a virus has been found</source>
        <translation>Avisar o utilizador quando for encontrado um vírus</translation>
    </message>
    <message>
        <source>On system startup</source>
        <translation>No arranque do sistema</translation>
    </message>
    <message>
        <source>Only engine A (Detection: very good / Performance: very good)</source>
        <translation>Apenas o motor A (deteção: muito boa / desempenho: muito bom)</translation>
    </message>
    <message>
        <source>Only engine B (Detection: good / Performance: optimal)</source>
        <translation>Apenas o motor B (deteção: boa / desempenho: ótimo)</translation>
    </message>
    <message>
        <source>Only program files and documents</source>
        <translation>Apenas ficheiros de programas e documentos</translation>
    </message>
    <message>
        <source>Quarantine</source>
        <translation>Quarentena</translation>
    </message>
    <message>
        <source>Reaction to infected archives:</source>
        <translation>Reação a arquivos infetados:</translation>
    </message>
    <message>
        <source>Reaction to infected files:</source>
        <translation>Reação a ficheiros infetados:</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Remover</translation>
    </message>
    <message>
        <source>Remove infected file</source>
        <translation>Remover o ficheiro infetado</translation>
    </message>
    <message>
        <source>Report progress to ManagementServer every 2 minutes</source>
        <translation>Comunicar o progresso ao ManagementServer a cada 2 minutos</translation>
    </message>
    <message>
        <source>Saturday</source>
        <translation>Sábado</translation>
    </message>
    <message>
        <source>Scan for dialers, spyware, adware and riskware</source>
        <translation>Procurar marcadores, spyware, adware e riskware</translation>
    </message>
    <message>
        <source>Scan for rootkits</source>
        <translation>Procurar rootkits</translation>
    </message>
    <message>
        <source>Scan local hard drives</source>
        <translation>Verificar discos rígidos locais</translation>
    </message>
    <message>
        <source>Scan memory and autostart</source>
        <translation>Verificar memória e arranque automático</translation>
    </message>
    <message>
        <source>Scan the following folders:</source>
        <translation>Verificar as seguintes pastas:</translation>
    </message>
    <message>
        <source>Scanner</source>
        <translation>Verificador</translation>
    </message>
    <message>
        <source>Scanner priority:</source>
        <translation>Prioridade da verificação:</translation>
    </message>
    <message>
        <source>Schedule</source>
        <translation>Agendamento</translation>
    </message>
    <message>
        <source>Scope</source>
        <translation>Âmbito</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Definições</translation>
    </message>
    <message>
        <source>Shut down client after scan job</source>
        <translation>Encerrar o computador após a verificação</translation>
    </message>
    <message>
        <source>Start job after system startup</source>
        <translation>Iniciar a tarefa após o arranque do sistema</translation>
    </message>
    <message>
        <source>Sunday</source>
        <translation>Domingo</translation>
    </message>
    <message>
        <source>System areas</source>
        <translation>Áreas do sistema</translation>
    </message>
    <message>
        <source>Thursday</source>
        <translation>Quinta-feira</translation>
    </message>
    <message>
        <source>Tuesday</source>
        <translation>Terça-feira</translation>
    </message>
    <message>
        <source>Use all available CPUs (short scan time, high CPU load)</source>
        <translation>Utilizar todos os processadores disponíveis (verificação curta, carga elevada)</translation>
    </message>
    <message>
        <source>Use engines:</source>
        <translation>Utilizar motores:</translation>
    </message>
    <message>
        <source>Use start date</source>
        <translation>Utilizar data de início</translation>
    </message>
    <message>
        <source>Wednesday</source>
        <translation>Quarta-feira</translation>
    </message>
    <message>
        <source>Weekly</source>
        <translation>Semanalmente</translation>
    </message>
    <message>
        <source>day of month</source>
        <translation>dia do mês</translation>
    </message>
    <message>
        <source>each</source>
        <translation>cada</translation>
    </message>
    <message>
        <source>minute(s) past the hour</source>
        <translation>minuto(s) depois da hora certa</translation>
    </message>
</context>
<context>
    <name>TaskPage</name>
    <message>
        <source>Once</source>
        <comment>Scan info</comment>
        <translation>Uma vez</translation>
    </message>
    <message>
        <source>Hourly</source>
        <comment>Scan info</comment>
        <translation>De hora a hora</translation>
    </message>
    <message>
        <source>Daily</source>
        <comment>Scan info</comment>
        <translation>Diariamente</translation>
    </message>
    <message>
        <source>Weekly</source>
        <comment>Scan info</comment>
        <translation>Semanalmente</translation>
    </message>
    <message>
        <source>Monthly</source>
        <comment>Scan info</comment>
        <translation>Mensalmente</translation>
    </message>
    <message>
        <source>System startup</source>
        <comment>Scan info</comment>
        <translation>Arranque do sistema</translation>
    </message>
    <message>
        <source>Unknown</source>
        <comment>Scan info</comment>
        <translation>Desconhecido</translation>
    </message>
    <message>
        <source>pending</source>
        <comment>Scan status</comment>
        <translation>pendente</translation>
    </message>
    <message>
        <source>finished</source>
        <comment>Scan status</comment>
        <translation>concluída</translation>
    </message>
    <message>
        <source>error</source>
        <comment>Scan status</comment>
        <translation>erro</translation>
    </message>
    <message>
        <source>executed</source>
        <comment>Scan status</comment>
        <translation>executada</translation>
    </message>
    <message>
        <source>run it now</source>
        <comment>Scan status</comment>
        <translation>executar agora</translation>
    </message>
    <message>
        <source>cancelled</source>
        <comment>Scan status</comment>
        <translation>cancelada</translation>
    </message>
    <message>
        <source>stopped</source>
        <comment>Scan status</comment>
        <translation>parada</translation>
    </message>
    <message>
        <source>removing</source>
        <comment>Scan status</comment>
        <translation>a remover</translation>
    </message>
    <message>
        <source>running</source>
        <comment>Scan status</comment>
        <translation>em execução</translation>
    </message>
    <message>
        <source>ID</source>
        <comment>Scan info</comment>
        <translation>ID</translation>
    </message>
    <message>
        <source>Name</source>
        <comment>Scan info</comment>
        <translation>Nome</translation>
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
        <translation>Última execução</translation>
    </message>
    <message>
        <source>Interval</source>
        <comment>Scan info</comment>
        <translation>Intervalo</translation>
    </message>
    <message>
        <source>Periodic</source>
        <comment>Scan info</comment>
        <translation>Periodicidade</translation>
    </message>
    <message>
        <source>Scope</source>
        <comment>Scan info</comment>
        <translation>Âmbito</translation>
    </message>
    <message>
        <source>HQS Task</source>
        <comment>Scan info</comment>
        <translation>Tarefas do ManagementServer</translation>
    </message>
    <message>
        <source>SOD Task</source>
        <comment>Scan info</comment>
        <translation>Tarefas locais</translation>
    </message>
    <message>
        <source>one time</source>
        <comment>Scan info</comment>
        <translation>única</translation>
    </message>
    <message>
        <source>periodic</source>
        <comment>Scan info</comment>
        <translation>periódica</translation>
    </message>
    <message>
        <source>Stop task</source>
        <comment>Button text</comment>
        <translation>Parar tarefa</translation>
    </message>
    <message>
        <source>Start task</source>
        <comment>Button text</comment>
        <translation>Iniciar tarefa</translation>
    </message>
</context>
<context>
    <name>TaskPageClass</name>
    <message>
        <source>Add task</source>
        <translation>Adicionar tarefa</translation>
    </message>
    <message>
        <source>Dialog</source>
        <translation>Caixa de diálogo</translation>
    </message>
    <message>
        <source>Modify task</source>
        <translation>Modificar tarefa</translation>
    </message>
    <message>
        <source>Remove task</source>
        <translation>Remover tarefa</translation>
    </message>
    <message>
        <source>Start task</source>
        <translation>Iniciar tarefa</translation>
    </message>
</context>
</TS>
