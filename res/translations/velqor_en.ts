<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>AboutDialog</name>
    <message>
        <source>关于 Velqor</source>
        <translation>About Velqor</translation>
    </message>
    <message>
        <source>Velqor</source>
        <translation>Velqor</translation>
    </message>
    <message>
        <source>Velqor V1.1</source>
        <translation>Velqor V1.1</translation>
    </message>
    <message>
        <source>以太网温湿度模块配置工具</source>
        <translation>Ethernet temperature/humidity module tool</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>BatchAddressDialog</name>
    <message>
        <source>批量设置IP</source>
        <translation>Set addresses in a batch</translation>
    </message>
    <message>
        <source>起始IP：</source>
        <translation>First IP:</translation>
    </message>
    <message>
        <source>起始IP</source>
        <translation>First IP</translation>
    </message>
    <message>
        <source>子网掩码：</source>
        <translation>Netmask:</translation>
    </message>
    <message>
        <source>子网掩码</source>
        <translation>Netmask</translation>
    </message>
    <message>
        <source>网关：</source>
        <translation>Gateway:</translation>
    </message>
    <message>
        <source>网关</source>
        <translation>Gateway</translation>
    </message>
    <message>
        <source>起始ModBus地址：</source>
        <translation>First Modbus address:</translation>
    </message>
    <message>
        <source>同时设置ModBus地址</source>
        <translation>Set Modbus addresses too</translation>
    </message>
    <message>
        <source>起始ModBus地址</source>
        <translation>First Modbus address</translation>
    </message>
    <message>
        <source>计划</source>
        <translation>Plan</translation>
    </message>
    <message>
        <source>MAC地址</source>
        <translation>MAC</translation>
    </message>
    <message>
        <source>当前IP</source>
        <translation>Current IP</translation>
    </message>
    <message>
        <source>新IP</source>
        <translation>New IP</translation>
    </message>
    <message>
        <source>ModBus地址</source>
        <translation>Modbus address</translation>
    </message>
    <message>
        <source>结果</source>
        <translation>Result</translation>
    </message>
    <message>
        <source>%v / %m</source>
        <translation>%v / %m</translation>
    </message>
    <message>
        <source>开始</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>正在进行的设备完成后停止，不再开始新的设备</source>
        <translation>Stop once the modules under way are done; start no more</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>请先在设备列表中选择设备</source>
        <translation>First select the modules in the module list</translation>
    </message>
    <message>
        <source>不合格的子网掩码 %1：掩码中的1必须连续</source>
        <translation>Unusable netmask %1: its one bits must be contiguous</translation>
    </message>
    <message>
        <source>%1 是子网的网络地址或广播地址，不能用作设备地址</source>
        <translation>%1 is the subnet&apos;s network or broadcast address and cannot be a module&apos;s address</translation>
    </message>
    <message>
        <source>%1 个设备的地址会超过 %2：请选小一些的起始IP</source>
        <translation>The addresses of %1 modules would run past %2: choose a lower first IP</translation>
    </message>
    <message>
        <source>%1 不在起始IP的子网内</source>
        <translation>%1 is outside the subnet of the first IP</translation>
    </message>
    <message>
        <source>网关 %1 也在要分配的地址中</source>
        <translation>The gateway %1 is one of the addresses to be given</translation>
    </message>
    <message>
        <source>ModBus地址 %1 不在 %2 到 %3 之间</source>
        <translation>Modbus address %1 is not between %2 and %3</translation>
    </message>
    <message>
        <source>读取网络参数</source>
        <translation>reading the network values</translation>
    </message>
    <message>
        <source>写入网络参数</source>
        <translation>writing the network values</translation>
    </message>
    <message>
        <source>读回网络参数</source>
        <translation>reading the network values back</translation>
    </message>
    <message>
        <source>读取设备参数</source>
        <translation>reading the device values</translation>
    </message>
    <message>
        <source>写入设备参数</source>
        <translation>writing the device values</translation>
    </message>
    <message>
        <source>读回设备参数</source>
        <translation>reading the device values back</translation>
    </message>
    <message>
        <source>失败：%1，%2</source>
        <translation>Failed %1: %2</translation>
    </message>
    <message>
        <source>完成（设备使用DHCP，切换为静态IP后才用新地址）</source>
        <translation>Done (the module uses DHCP: the new address applies once it is set to a static IP)</translation>
    </message>
    <message>
        <source>完成</source>
        <translation>Done</translation>
    </message>
    <message>
        <source>为选中的 %1 个设备分配地址，每次最多同时进行 %2 个。先核对下面的计划，再点击&quot;开始&quot;：每个设备先读取参数，只改IP、子网掩码和网关（以及ModBus地址），写入后读回确认。</source>
        <translation>Gives the %1 selected modules their addresses, up to %2 at a time. Check the plan below, then click &quot;Start&quot;: each module is read first, only its IP, netmask and gateway (and Modbus address) are changed, and what was written is read back to confirm it.</translation>
    </message>
    <message>
        <source>不合格的起始IP地址格式</source>
        <translation>Invalid first IP address</translation>
    </message>
    <message>
        <source>不合格的子网掩码格式</source>
        <translation>Invalid netmask</translation>
    </message>
    <message>
        <source>不合格的网关地址格式</source>
        <translation>Invalid gateway address</translation>
    </message>
    <message>
        <source>不合格的起始ModBus地址：应为 %1 到 %2 的整数</source>
        <translation>Invalid first Modbus address: a whole number from %1 to %2</translation>
    </message>
    <message>
        <source>新IP已被列表中其他设备使用</source>
        <translation>Another listed module has the new IP</translation>
    </message>
    <message>
        <source>这些新IP已被列表中其他设备使用：%1</source>
        <translation>Other listed modules have these new IPs: %1</translation>
    </message>
    <message>
        <source>网关 %1 不在 %2（子网掩码 %3）的子网内</source>
        <translation>The gateway %1 is not in the subnet of %2 (netmask %3)</translation>
    </message>
    <message>
        <source>仍要开始吗？</source>
        <translation>Start anyway?</translation>
    </message>
    <message>
        <source>正在进行的设备完成后停止...</source>
        <translation>Stopping once the modules under way are done...</translation>
    </message>
    <message>
        <source>进行中...</source>
        <translation>Working...</translation>
    </message>
    <message>
        <source>%1 -&gt; %2：%3</source>
        <translation>%1 -&gt; %2: %3</translation>
    </message>
    <message>
        <source>已停止：完成 %1 个，失败 %2 个，未进行 %3 个</source>
        <translation>Stopped: %1 done, %2 failed, %3 not started</translation>
    </message>
    <message>
        <source>结束：完成 %1 个，失败 %2 个</source>
        <translation>Finished: %1 done, %2 failed</translation>
    </message>
    <message>
        <source>。失败的设备：%1</source>
        <translation>. Failed: %1</translation>
    </message>
    <message>
        <source>分配顺序：</source>
        <translation>Order:</translation>
    </message>
    <message>
        <source>分配顺序</source>
        <translation>Order</translation>
    </message>
    <message>
        <source>按列表顺序</source>
        <translation>As listed</translation>
    </message>
    <message>
        <source>按MAC地址</source>
        <translation>By MAC</translation>
    </message>
    <message>
        <source>重试失败的设备</source>
        <translation>Retry the failed modules</translation>
    </message>
    <message>
        <source>完成后检测Modbus-TCP</source>
        <translation>Check Modbus-TCP when done</translation>
    </message>
    <message>
        <source>每个设备写入地址后，按读回的参数读取其保持寄存器0，确认控制系统能用Modbus-TCP读到它</source>
        <translation>Once a module&apos;s addresses are written, reads its holding register 0 where the values read back say it serves Modbus-TCP, to confirm that a control system can read it</translation>
    </message>
    <message>
        <source>Modbus-TCP检测</source>
        <translation>Modbus-TCP check</translation>
    </message>
    <message>
        <source>。Modbus-TCP：%1 个应答</source>
        <translation>. Modbus-TCP: %1 answer</translation>
    </message>
    <message>
        <source>。Modbus-TCP：%1 个应答，%2 个未应答：%3</source>
        <translation>. Modbus-TCP: %1 answer, %2 do not: %3</translation>
    </message>
    <message>
        <source>生成报告...</source>
        <translation>Make a report...</translation>
    </message>
    <message>
        <source>读取这些设备并检测Modbus-TCP，把结果保存为报告（PDF、CSV或JSON）</source>
        <translation>Read these modules, check them over Modbus-TCP and save the results as a report (PDF, CSV or JSON)</translation>
    </message>
    <message>
        <source>%1 不能用作设备地址：应为单播主机地址，即 1.0.0.0 到 223.255.255.255（127.x.x.x 除外）</source>
        <translation>%1 cannot be a module&apos;s address: it must be a unicast host address, 1.0.0.0 to 223.255.255.255 except 127.x.x.x</translation>
    </message>
    <message>
        <source>不合格的子网掩码 0.0.0.0：应如255.255.255.0，掩码中的1从最高位起连续</source>
        <translation>Unusable netmask 0.0.0.0: like 255.255.255.0, its one bits must run from the top without a gap</translation>
    </message>
    <message>
        <source>网关 %1 是子网的网络地址或广播地址：应为子网内的主机地址</source>
        <translation>The gateway %1 is the subnet&apos;s network or broadcast address: it must be a host address of the subnet</translation>
    </message>
</context>
<context>
    <name>DeviceListModel</name>
    <message>
        <source>说明</source>
        <translation>Notes</translation>
    </message>
    <message>
        <source> 等 %1 个</source>
        <translation> (%1 in all)</translation>
    </message>
    <message>
        <source>IP %1 也被其他设备使用：%2</source>
        <translation>Other modules answer from IP %1 too: %2</translation>
    </message>
    <message>
        <source>IP %1 是本机网卡 %2 的地址</source>
        <translation>IP %1 is the address of this computer&apos;s adapter %2</translation>
    </message>
    <message>
        <source>此MAC还从其他IP应答：%1</source>
        <translation>This MAC answers from other IPs too: %1</translation>
    </message>
    <message>
        <source>IP %1 不在本机任何网卡的子网内：从这里可能连不上此设备</source>
        <translation>IP %1: no adapter of this computer is in its subnet: it may not be reachable from here</translation>
    </message>
</context>
<context>
    <name>DiagnoseDialog</name>
    <message>
        <source>正常</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>警告</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>问题</source>
        <translation>Problem</translation>
    </message>
    <message>
        <source>未检查</source>
        <translation>Not checked</translation>
    </message>
    <message>
        <source>网卡</source>
        <translation>Adapters</translation>
    </message>
    <message>
        <source>广播路由</source>
        <translation>Broadcast routes</translation>
    </message>
    <message>
        <source>UDP 1901端口</source>
        <translation>UDP port 1901</translation>
    </message>
    <message>
        <source>接收队列</source>
        <translation>Receive queue</translation>
    </message>
    <message>
        <source>防火墙</source>
        <translation>Firewall</translation>
    </message>
    <message>
        <source>反向路径过滤（rp_filter）</source>
        <translation>Reverse-path filtering (rp_filter)</translation>
    </message>
    <message>
        <source>搜索</source>
        <translation>Search</translation>
    </message>
    <message>
        <source>诊断</source>
        <translation>Diagnose</translation>
    </message>
    <message>
        <source>检查搜索不到设备的常见原因，与 velqorctl doctor 的检查和解决方法相同。只读取系统设置，不做任何修改。</source>
        <translation>Checks the usual reasons why a search finds nothing, with the same checks and fixes as velqorctl doctor. It only reads the system's settings and changes nothing.</translation>
    </message>
    <message>
        <source>诊断结果</source>
        <translation>Diagnosis findings</translation>
    </message>
    <message>
        <source>重新检查</source>
        <translation>Check again</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>停止诊断</source>
        <translation>Stop the diagnosis</translation>
    </message>
    <message>
        <source>复制</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>复制诊断结果</source>
        <translation>Copy the findings</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>[%1] %2</source>
        <translation>[%1] %2</translation>
    </message>
    <message>
        <source>解决方法：%1</source>
        <translation>Fix: %1</translation>
    </message>
    <message>
        <source>正在停止...</source>
        <translation>Stopping...</translation>
    </message>
    <message>
        <source>正在检查...</source>
        <translation>Checking...</translation>
    </message>
    <message>
        <source>已停止：%1 个问题，%2 个警告（只含停止前完成的检查）</source>
        <translation>Stopped. Problems: %1, warnings: %2 (only the checks made before the stop)</translation>
    </message>
    <message>
        <source>检查完成：%1 个问题，%2 个警告。更多说明见 %3</source>
        <translation>Checks done. Problems: %1, warnings: %2. More in %3</translation>
    </message>
</context>
<context>
    <name>DevicePage</name>
    <message>
        <source>设备参数</source>
        <translation>Device</translation>
    </message>
    <message>
        <source>ModBus地址：</source>
        <translation>Modbus addr.:</translation>
    </message>
    <message>
        <source>温度上限值：</source>
        <translation>Temp. high:</translation>
    </message>
    <message>
        <source>继电器关联：</source>
        <translation>Relay:</translation>
    </message>
    <message>
        <source>温度上限值 继电器关联：</source>
        <translation>Temp. high relay:</translation>
    </message>
    <message>
        <source>无</source>
        <translation>None</translation>
    </message>
    <message>
        <source>1</source>
        <translation>1</translation>
    </message>
    <message>
        <source>2</source>
        <translation>2</translation>
    </message>
    <message>
        <source>温度下限值：</source>
        <translation>Temp. low:</translation>
    </message>
    <message>
        <source>温度下限值 继电器关联：</source>
        <translation>Temp. low relay:</translation>
    </message>
    <message>
        <source>温度回差值：</source>
        <translation>Temp. hyst.:</translation>
    </message>
    <message>
        <source>湿度上限值：</source>
        <translation>Hum. high:</translation>
    </message>
    <message>
        <source>湿度上限值 继电器关联：</source>
        <translation>Hum. high relay:</translation>
    </message>
    <message>
        <source>湿度下限值：</source>
        <translation>Hum. low:</translation>
    </message>
    <message>
        <source>湿度下限值 继电器关联：</source>
        <translation>Hum. low relay:</translation>
    </message>
    <message>
        <source>湿度回差值：</source>
        <translation>Hum. hyst.:</translation>
    </message>
    <message>
        <source>温度校准值：</source>
        <translation>Temp. offset:</translation>
    </message>
    <message>
        <source>湿度校准值：</source>
        <translation>Hum. offset:</translation>
    </message>
    <message>
        <source>读取设备参数</source>
        <translation>Read values</translation>
    </message>
    <message>
        <source>配置设备参数</source>
        <translation>Write values</translation>
    </message>
    <message>
        <source>温度下限值高于温度上限值</source>
        <translation>the temperature low limit is above the high limit</translation>
    </message>
    <message>
        <source>湿度下限值高于湿度上限值</source>
        <translation>the humidity low limit is above the high limit</translation>
    </message>
    <message>
        <source>温度回差值为负数</source>
        <translation>the temperature hysteresis is negative</translation>
    </message>
    <message>
        <source>湿度回差值为负数</source>
        <translation>the humidity hysteresis is negative</translation>
    </message>
    <message>
        <source>湿度上限值不在0到100之间</source>
        <translation>the humidity high limit is not between 0 and 100</translation>
    </message>
    <message>
        <source>湿度下限值不在0到100之间</source>
        <translation>the humidity low limit is not between 0 and 100</translation>
    </message>
    <message>
        <source>不合格的%1!!!</source>
        <translation>Invalid %1!</translation>
    </message>
    <message>
        <source>不合格的数值: %1!!!</source>
        <translation>Invalid value: %1!</translation>
    </message>
    <message>
        <source>读取设备参数...</source>
        <translation>Reading the device values...</translation>
    </message>
    <message>
        <source>请先读取所选设备的全部设备参数</source>
        <translation>First read all device values of the chosen module</translation>
    </message>
    <message>
        <source>以下数值不常见：</source>
        <translation>These values are unusual:</translation>
    </message>
    <message>
        <source>仍要写入吗？</source>
        <translation>Write them anyway?</translation>
    </message>
    <message>
        <source>设置参数... </source>
        <translation>Writing... </translation>
    </message>
    <message>
        <source>读取设备参数失败：设备无应答</source>
        <translation>Reading the device values failed: the module did not answer</translation>
    </message>
    <message>
        <source>读取设备参数成功！</source>
        <translation>Device values read.</translation>
    </message>
    <message>
        <source>设备只报告了部分参数，其余数值不是此设备的，不能写入</source>
        <translation>The module reported only some values; the others are not its own and cannot be written</translation>
    </message>
    <message>
        <source>下载设备参数成功！</source>
        <translation>Device values written.</translation>
    </message>
    <message>
        <source>值 %1</source>
        <translation>value %1</translation>
    </message>
    <message>
        <source>校准...</source>
        <translation>Calibrate...</translation>
    </message>
    <message>
        <source>校准</source>
        <translation>Calibrate</translation>
    </message>
    <message>
        <source>请先读取所选设备的网络参数和全部设备参数</source>
        <translation>Read the chosen module's network parameters and all its device parameters first</translation>
    </message>
    <message>
        <source>无法校准：%1</source>
        <translation>Cannot calibrate: %1</translation>
    </message>
    <message>
        <source>写入校准值... </source>
        <translation>Writing the calibration values... </translation>
    </message>
</context>
<context>
    <name>HandoverDialog</name>
    <message>
        <source>调试报告</source>
        <translation>Commissioning report</translation>
    </message>
    <message>
        <source>报告的第一页写明现场、客户和调试人员（可以留空）：</source>
        <translation>The report&apos;s first page names the site, the customer and the technician (each may stay empty):</translation>
    </message>
    <message>
        <source>现场：</source>
        <translation>Site:</translation>
    </message>
    <message>
        <source>现场</source>
        <translation>Site</translation>
    </message>
    <message>
        <source>客户：</source>
        <translation>Customer:</translation>
    </message>
    <message>
        <source>客户</source>
        <translation>Customer</translation>
    </message>
    <message>
        <source>调试人员：</source>
        <translation>Technician:</translation>
    </message>
    <message>
        <source>调试人员</source>
        <translation>Technician</translation>
    </message>
</context>
<context>
    <name>InfoLog</name>
    <message>
        <source>信息提示区只保留最新的 %1 行，更早的已删除</source>
        <translation>Only the newest %1 lines are kept; older ones were removed</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Velqor</source>
        <translation>Velqor</translation>
    </message>
    <message>
        <source>本机信息</source>
        <translation>This computer</translation>
    </message>
    <message>
        <source>本机IP</source>
        <translation>Local IP</translation>
    </message>
    <message>
        <source>端口</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>搜索</source>
        <translation>Search</translation>
    </message>
    <message>
        <source>设备列表</source>
        <translation>Modules</translation>
    </message>
    <message>
        <source>信息提示区</source>
        <translation>Messages</translation>
    </message>
    <message>
        <source>当前设备</source>
        <translation>Chosen module</translation>
    </message>
    <message>
        <source>参数</source>
        <translation>Parameters</translation>
    </message>
    <message>
        <source>关于 Drovak_Setup(&amp;A)...</source>
        <translation>&amp;About Drovak_Setup...</translation>
    </message>
    <message>
        <source>F1</source>
        <translation>F1</translation>
    </message>
    <message>
        <source>单击&quot;搜索&quot;按钮搜索设备，设备出现在设备列表后，双击设备更新信息到右边信息框中修改参数后，点击&quot;配置参数&quot;按钮，设备将保存参数并自动重启<byte value="xd"/>
注意事项:<byte value="xd"/>
1、确保软件与设备在同一局域网内<byte value="xd"/>
2、请确定当前PC只使用一个网卡<byte value="xd"/>
3、请按照 搜索-&gt;双击选中并读取-&gt;配置参数 的步骤来操作<byte value="xd"/>
</source>
        <translation>Click &quot;Search&quot; to find the modules. When a module is listed, double-click it to read its values into the pages on the right; change them, then click &quot;Configure&quot;: the module saves them and restarts<byte value="xd"/>
Notes:<byte value="xd"/>
1. The computer and the modules must be on the same LAN<byte value="xd"/>
2. Use only one network adapter on this computer<byte value="xd"/>
3. Work in this order: Search -&gt; double-click to choose and read -&gt; Configure<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>网络参数</source>
        <translation>Network</translation>
    </message>
    <message>
        <source>设备参数</source>
        <translation>Device</translation>
    </message>
    <message>
        <source>下载网络参数失败</source>
        <translation>Writing the network values failed</translation>
    </message>
    <message>
        <source>警告</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>搜索...</source>
        <translation>Searching...</translation>
    </message>
    <message>
        <source>读取参数...</source>
        <translation>Reading...</translation>
    </message>
    <message>
        <source>设备列表已满 %1 行，其余应答不再列出</source>
        <translation>The module list is full (%1 rows); further answers are not listed</translation>
    </message>
    <message>
        <source>搜索到设备</source>
        <translation>Module found</translation>
    </message>
    <message>
        <source>共搜索到超过 %1 个设备</source>
        <translation>More than %1 modules found</translation>
    </message>
    <message>
        <source>共搜索到 %1 个设备</source>
        <translation>%1 modules found</translation>
    </message>
    <message>
        <source>未搜索到设备。请检查：网线和网卡（需有IPv4地址）、广播路由、UDP 1901端口是否被其他程序占用、防火墙是否允许UDP 1901端口的应答进入、接收队列大小、反向路径过滤（rp_filter）</source>
        <translation>No module found. Check: the cable and the network adapter (it needs an IPv4 address), the broadcast route, whether another program holds UDP port 1901, whether the firewall lets the answers to UDP port 1901 in, the receive queue size, and reverse path filtering (rp_filter)</translation>
    </message>
    <message>
        <source>点击“诊断...”可逐项检查并给出解决方法（与 velqorctl doctor 相同）</source>
        <translation>Click “Diagnose...” to check each of these and get the fix (the same as velqorctl doctor)</translation>
    </message>
    <message>
        <source>点击“诊断...”可查看接收队列的大小和解决方法</source>
        <translation>Click “Diagnose...” to see the receive queue's size and the fix</translation>
    </message>
    <message>
        <source>有 %1 个应答因接收队列已满被丢弃：请重新搜索</source>
        <translation>%1 answers were dropped because the receive queue was full: search again</translation>
    </message>
    <message>
        <source>有 %1 个应答因接收队列已满被丢弃：请提高 net.core.rmem_max（例如 sudo sysctl -w net.core.rmem_max=4194304）后重新搜索</source>
        <translation>%1 answers were dropped because the receive queue was full: raise net.core.rmem_max (for example sudo sysctl -w net.core.rmem_max=4194304) and search again</translation>
    </message>
    <message>
        <source>筛选：IP、名称或MAC</source>
        <translation>Filter: IP, name or MAC</translation>
    </message>
    <message>
        <source>筛选设备列表</source>
        <translation>Filter the module list</translation>
    </message>
    <message>
        <source>批量设置IP...</source>
        <translation>Batch addresses...</translation>
    </message>
    <message>
        <source>诊断...</source>
        <translation>Diagnose...</translation>
    </message>
    <message>
        <source>诊断</source>
        <translation>Diagnose</translation>
    </message>
    <message>
        <source>检查搜索不到设备的常见原因并给出解决方法</source>
        <translation>Checks the usual reasons why a search finds nothing and gives the fixes</translation>
    </message>
    <message>
        <source>诊断(&amp;D)...</source>
        <translation>&amp;Diagnose...</translation>
    </message>
    <message>
        <source>批量设置IP</source>
        <translation>Set addresses in a batch</translation>
    </message>
    <message>
        <source>保存列表...</source>
        <translation>Save list...</translation>
    </message>
    <message>
        <source>保存列表</source>
        <translation>Save the list</translation>
    </message>
    <message>
        <source>备份...</source>
        <translation>Back up...</translation>
    </message>
    <message>
        <source>把当前设备的网络参数和设备参数保存到文件</source>
        <translation>Save the chosen module&apos;s network and device values to files</translation>
    </message>
    <message>
        <source>备份</source>
        <translation>Back up</translation>
    </message>
    <message>
        <source>恢复...</source>
        <translation>Restore...</translation>
    </message>
    <message>
        <source>从文件载入参数到页面，再用&quot;参数配置&quot;或&quot;配置设备参数&quot;写入设备</source>
        <translation>Load values from files onto the pages; &quot;Configure&quot; or &quot;Write values&quot; then writes them to the module</translation>
    </message>
    <message>
        <source>恢复</source>
        <translation>Restore</translation>
    </message>
    <message>
        <source>复制IP</source>
        <translation>Copy IP</translation>
    </message>
    <message>
        <source>复制MAC</source>
        <translation>Copy MAC</translation>
    </message>
    <message>
        <source>复制整行</source>
        <translation>Copy row</translation>
    </message>
    <message>
        <source>搜索网卡：</source>
        <translation>Search on:</translation>
    </message>
    <message>
        <source>搜索网卡</source>
        <translation>Adapters to search on</translation>
    </message>
    <message>
        <source>搜索时经由哪个网卡广播：全部网卡，或只用其中一个</source>
        <translation>The adapters a search broadcasts through: all of them, or only the one chosen</translation>
    </message>
    <message>
        <source>全部网卡</source>
        <translation>All adapters</translation>
    </message>
    <message>
        <source>检测Modbus</source>
        <translation>Check Modbus</translation>
    </message>
    <message>
        <source>生成报告...</source>
        <translation>Make a report...</translation>
    </message>
    <message>
        <source>进度</source>
        <translation>Progress</translation>
    </message>
    <message>
        <source>%v/%m</source>
        <translation>%v/%m</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>寄存器配置...</source>
        <translation>Register profile...</translation>
    </message>
    <message>
        <source>实时数据...</source>
        <translation>Live readings...</translation>
    </message>
</context>
<context>
    <name>ModuleFiles</name>
    <message>
        <source>把 %1 的参数备份到文件夹</source>
        <translation>Back up the values of %1 into a folder</translation>
    </message>
    <message>
        <source>%1 中已有此设备的备份。
要覆盖吗？</source>
        <translation>%1 holds a backup of this module already.
Replace it?</translation>
    </message>
    <message>
        <source>备份参数...</source>
        <translation>Backing up...</translation>
    </message>
    <message>
        <source>无法读取文件 %1：%2</source>
        <translation>Cannot read the file %1: %2</translation>
    </message>
    <message>
        <source>只能载入一个设备参数文件</source>
        <translation>Only one device values file can be loaded</translation>
    </message>
    <message>
        <source>只能载入一个网络参数文件</source>
        <translation>Only one network values file can be loaded</translation>
    </message>
    <message>
        <source>%1 读自 %2，将载入到 %3</source>
        <translation>%1 was read from %2; it is loaded for %3</translation>
    </message>
    <message>
        <source>文件不能载入：%1</source>
        <translation>The file cannot be loaded: %1</translation>
    </message>
    <message>
        <source>载入到 %1 的参数文件</source>
        <translation>Files to load for %1</translation>
    </message>
    <message>
        <source>参数文件 (*.json);;所有文件 (*)</source>
        <translation>Value files (*.json);;All files (*)</translation>
    </message>
    <message>
        <source>载入参数文件...</source>
        <translation>Loading the files...</translation>
    </message>
    <message>
        <source>无法写入文件 %1：%2</source>
        <translation>Cannot write the file %1: %2</translation>
    </message>
    <message>
        <source>设备只报告了部分设备参数，文件中只有这些</source>
        <translation>The module reported only some device values; the file holds only those</translation>
    </message>
    <message>
        <source>已备份到 %1 和 %2</source>
        <translation>Backed up to %1 and %2</translation>
    </message>
    <message>
        <source>已选择其他设备，未载入</source>
        <translation>Another module was chosen meanwhile; nothing loaded</translation>
    </message>
    <message>
        <source>读取网络参数失败，未载入 %1</source>
        <translation>Reading the network values failed; %1 not loaded</translation>
    </message>
    <message>
        <source>已载入到&quot;网络参数&quot;页：点击&quot;参数配置&quot;写入设备</source>
        <translation>Loaded onto the &quot;Network&quot; page: click &quot;Configure&quot; to write it to the module</translation>
    </message>
    <message>
        <source>读取设备参数失败，未载入 %1</source>
        <translation>Reading the device values failed; %1 not loaded</translation>
    </message>
    <message>
        <source>已载入到&quot;设备参数&quot;页：点击&quot;配置设备参数&quot;写入设备</source>
        <translation>Loaded onto the &quot;Device&quot; page: click &quot;Write values&quot; to write it to the module</translation>
    </message>
    <message>
        <source>备份失败：%1</source>
        <translation>Backup failed: %1</translation>
    </message>
    <message>
        <source>把 %1 个设备的参数备份到文件夹</source>
        <translation>Back up the settings of %1 modules into the folder</translation>
    </message>
    <message>
        <source>%1 中已有其中一些设备的备份。
要覆盖吗？</source>
        <translation>%1 holds backups of some of these modules already.
Overwrite them?</translation>
    </message>
    <message>
        <source>备份 %1 个设备的参数...</source>
        <translation>Backing up the settings of %1 modules...</translation>
    </message>
    <message>
        <source>备份已停止：完成 %1 个，失败 %2 个，未进行 %3 个</source>
        <translation>Backup stopped: %1 done, %2 failed, %3 not started</translation>
    </message>
    <message>
        <source>备份结束：完成 %1 个，失败 %2 个</source>
        <translation>Backup finished: %1 done, %2 failed</translation>
    </message>
</context>
<context>
    <name>NetFailureText</name>
    <message>
        <source>套接字错误,请检查错误并重新打开软件</source>
        <translation>Socket error: check the error and start the program again</translation>
    </message>
    <message>
        <source>设置规则失败1</source>
        <translation>Setting a socket option failed (1)</translation>
    </message>
    <message>
        <source>设置规则失败2</source>
        <translation>Setting a socket option failed (2)</translation>
    </message>
    <message>
        <source>套接字创建失败</source>
        <translation>Creating a socket failed</translation>
    </message>
    <message>
        <source>设置socket规则失败</source>
        <translation>Setting a socket option failed</translation>
    </message>
    <message>
        <source>设置socket规则失败2</source>
        <translation>Setting a socket option failed (2)</translation>
    </message>
    <message>
        <source>绑定SOCKET出错 %1  错误代码 %2</source>
        <translation>Binding a socket failed %1  error code %2</translation>
    </message>
    <message>
        <source>发送被拒绝（例如被防火墙拦截），错误代码 %1</source>
        <translation>Sending was refused (by a firewall, for example), error code %1</translation>
    </message>
    <message>
        <source>端口被占用</source>
        <translation>The port is in use</translation>
    </message>
    <message>
        <source>端口已被其他程序占用</source>
        <translation>another program holds the port</translation>
    </message>
    <message>
        <source>没有使用该端口的权限</source>
        <translation>no permission to use the port</translation>
    </message>
    <message>
        <source>无法使用UDP 1901端口（%1），收不到任何设备的应答：请关闭占用该端口的程序后重新打开本软件</source>
        <translation>Cannot use UDP port 1901 (%1), so no module&apos;s answer can arrive: close the program that holds the port, then start this program again</translation>
    </message>
    <message>
        <source>无法接收设备的应答：接收线程未能启动（%1）</source>
        <translation>Cannot receive the modules&apos; answers: the receiver thread did not start (%1)</translation>
    </message>
</context>
<context>
    <name>NetworkPage</name>
    <message>
        <source>网络参数</source>
        <translation>Network</translation>
    </message>
    <message>
        <source>ModBus-TCP</source>
        <translation>Modbus-TCP</translation>
    </message>
    <message>
        <source>服务器2</source>
        <translation>Server 2</translation>
    </message>
    <message>
        <source>服务器3</source>
        <translation>Server 3</translation>
    </message>
    <message>
        <source>服务器4</source>
        <translation>Server 4</translation>
    </message>
    <message>
        <source>服务器5</source>
        <translation>Server 5</translation>
    </message>
    <message>
        <source>服务器6</source>
        <translation>Server 6</translation>
    </message>
    <message>
        <source>服务器7</source>
        <translation>Server 7</translation>
    </message>
    <message>
        <source>服务器8</source>
        <translation>Server 8</translation>
    </message>
    <message>
        <source>目标端口：</source>
        <translation>Dest. port:</translation>
    </message>
    <message>
        <source>ModBus-TCP 目标端口：</source>
        <translation>Modbus-TCP Dest. port:</translation>
    </message>
    <message>
        <source>目标地址：</source>
        <translation>Dest. addr.:</translation>
    </message>
    <message>
        <source>ModBus-TCP 目标地址：</source>
        <translation>Modbus-TCP Dest. addr.:</translation>
    </message>
    <message>
        <source>本地端口：</source>
        <translation>Local port:</translation>
    </message>
    <message>
        <source>ModBus-TCP 本地端口：</source>
        <translation>Modbus-TCP Local port:</translation>
    </message>
    <message>
        <source>工作模式：</source>
        <translation>Mode:</translation>
    </message>
    <message>
        <source>TCP Server</source>
        <translation>TCP Server</translation>
    </message>
    <message>
        <source>TCP Client</source>
        <translation>TCP Client</translation>
    </message>
    <message>
        <source>服务器2 目标端口：</source>
        <translation>Server 2 Dest. port:</translation>
    </message>
    <message>
        <source>服务器2 目标地址：</source>
        <translation>Server 2 Dest. addr.:</translation>
    </message>
    <message>
        <source>服务器2 本地端口：</source>
        <translation>Server 2 Local port:</translation>
    </message>
    <message>
        <source>服务器3 目标端口：</source>
        <translation>Server 3 Dest. port:</translation>
    </message>
    <message>
        <source>服务器3 目标地址：</source>
        <translation>Server 3 Dest. addr.:</translation>
    </message>
    <message>
        <source>服务器3 本地端口：</source>
        <translation>Server 3 Local port:</translation>
    </message>
    <message>
        <source>服务器4 目标端口：</source>
        <translation>Server 4 Dest. port:</translation>
    </message>
    <message>
        <source>服务器4 目标地址：</source>
        <translation>Server 4 Dest. addr.:</translation>
    </message>
    <message>
        <source>服务器4 本地端口：</source>
        <translation>Server 4 Local port:</translation>
    </message>
    <message>
        <source>服务器5 目标端口：</source>
        <translation>Server 5 Dest. port:</translation>
    </message>
    <message>
        <source>服务器5 目标地址：</source>
        <translation>Server 5 Dest. addr.:</translation>
    </message>
    <message>
        <source>服务器5 本地端口：</source>
        <translation>Server 5 Local port:</translation>
    </message>
    <message>
        <source>服务器6 目标端口：</source>
        <translation>Server 6 Dest. port:</translation>
    </message>
    <message>
        <source>服务器6 目标地址：</source>
        <translation>Server 6 Dest. addr.:</translation>
    </message>
    <message>
        <source>服务器6 本地端口：</source>
        <translation>Server 6 Local port:</translation>
    </message>
    <message>
        <source>服务器7 目标端口：</source>
        <translation>Server 7 Dest. port:</translation>
    </message>
    <message>
        <source>服务器7 目标地址：</source>
        <translation>Server 7 Dest. addr.:</translation>
    </message>
    <message>
        <source>服务器7 本地端口：</source>
        <translation>Server 7 Local port:</translation>
    </message>
    <message>
        <source>服务器8 目标端口：</source>
        <translation>Server 8 Dest. port:</translation>
    </message>
    <message>
        <source>服务器8 目标地址：</source>
        <translation>Server 8 Dest. addr.:</translation>
    </message>
    <message>
        <source>服务器8 本地端口：</source>
        <translation>Server 8 Local port:</translation>
    </message>
    <message>
        <source>静态IP：</source>
        <translation>Static IP:</translation>
    </message>
    <message>
        <source>子网掩码：</source>
        <translation>Netmask:</translation>
    </message>
    <message>
        <source>网关地址：</source>
        <translation>Gateway:</translation>
    </message>
    <message>
        <source>参数配置</source>
        <translation>Configure</translation>
    </message>
    <message>
        <source>载入默认</source>
        <translation>Factory reset...</translation>
    </message>
    <message>
        <source>IP获取方式：</source>
        <translation>IP mode:</translation>
    </message>
    <message>
        <source>StaticIP</source>
        <translation>StaticIP</translation>
    </message>
    <message>
        <source>DHCP/autoIP</source>
        <translation>DHCP/autoIP</translation>
    </message>
    <message>
        <source>最大连接数量：</source>
        <translation>Max. conn.:</translation>
    </message>
    <message>
        <source>0</source>
        <translation>0</translation>
    </message>
    <message>
        <source>1</source>
        <translation>1</translation>
    </message>
    <message>
        <source>2</source>
        <translation>2</translation>
    </message>
    <message>
        <source>3</source>
        <translation>3</translation>
    </message>
    <message>
        <source>4</source>
        <translation>4</translation>
    </message>
    <message>
        <source>5</source>
        <translation>5</translation>
    </message>
    <message>
        <source>6</source>
        <translation>6</translation>
    </message>
    <message>
        <source>7</source>
        <translation>7</translation>
    </message>
    <message>
        <source>8</source>
        <translation>8</translation>
    </message>
    <message>
        <source>MAC地址：</source>
        <translation>MAC:</translation>
    </message>
    <message>
        <source>写MAC</source>
        <translation>Write MAC</translation>
    </message>
    <message>
        <source>不合格的端口号: %1 %2!!!</source>
        <translation>Invalid port: %1 %2!</translation>
    </message>
    <message>
        <source>不合格的目标地址: %1!!!</source>
        <translation>Invalid destination address: %1!</translation>
    </message>
    <message>
        <source>本地端口</source>
        <translation>local port</translation>
    </message>
    <message>
        <source>目标端口</source>
        <translation>destination port</translation>
    </message>
    <message>
        <source>不合格的静态IP地址格式!!!</source>
        <translation>Invalid static IP address!</translation>
    </message>
    <message>
        <source>不合格的子网掩码格式!!!</source>
        <translation>Invalid netmask!</translation>
    </message>
    <message>
        <source>不合格的网关地址格式!!!</source>
        <translation>Invalid gateway address!</translation>
    </message>
    <message>
        <source>不合格的子网掩码: 掩码中的1必须连续!!!</source>
        <translation>Unusable netmask: its one bits must be contiguous!</translation>
    </message>
    <message>
        <source>请先读取所选设备的网络参数（双击设备列表中的设备）</source>
        <translation>First read the chosen module&apos;s network values (double-click it in the module list)</translation>
    </message>
    <message>
        <source>网关地址 %1 不在静态IP %2（子网掩码 %3）的子网内。
仍要写入吗？</source>
        <translation>The gateway %1 is not in the subnet of the static IP %2 (netmask %3).
Write anyway?</translation>
    </message>
    <message>
        <source>设置参数... </source>
        <translation>Writing... </translation>
    </message>
    <message>
        <source>确定要将此设备恢复出厂设置吗？

%1</source>
        <translation>Reset this module to its factory settings?

%1</translation>
    </message>
    <message>
        <source>恢复出厂设置...</source>
        <translation>Resetting to factory settings...</translation>
    </message>
    <message>
        <source>不合格的MAC地址格式!!!</source>
        <translation>Invalid MAC address!</translation>
    </message>
    <message>
        <source>不合格的MAC地址: 不能是全零、广播或组播地址!!!</source>
        <translation>Unusable MAC address: it cannot be all zero, broadcast or multicast!</translation>
    </message>
    <message>
        <source>确定要把此设备的MAC地址改为 %1 吗？

%2</source>
        <translation>Change this module&apos;s MAC address to %1?

%2</translation>
    </message>
    <message>
        <source>写入MAC地址...</source>
        <translation>Writing the MAC address...</translation>
    </message>
    <message>
        <source>读取网络参数成功！</source>
        <translation>Network values read.</translation>
    </message>
    <message>
        <source>读取网络参数失败：设备无应答</source>
        <translation>Reading the network values failed: the module did not answer</translation>
    </message>
    <message>
        <source>下载网络参数成功！</source>
        <translation>Network values written.</translation>
    </message>
    <message>
        <source>恢复出厂设置成功，设备已应答搜索</source>
        <translation>Factory settings restored: the module answers a search</translation>
    </message>
    <message>
        <source>恢复出厂设置未确认：设备未应答搜索</source>
        <translation>Factory reset not confirmed: the module does not answer a search</translation>
    </message>
    <message>
        <source>写入MAC地址成功，设备以新MAC地址应答</source>
        <translation>MAC address written: the module answers with its new MAC</translation>
    </message>
    <message>
        <source>写入MAC地址失败：设备仍使用原MAC地址</source>
        <translation>Writing the MAC address failed: the module still uses its old MAC</translation>
    </message>
    <message>
        <source>写入MAC地址未确认：设备未应答搜索</source>
        <translation>MAC address not confirmed: the module does not answer a search</translation>
    </message>
    <message>
        <source>静态IP %1 已被列表中的另一个设备使用：
%2
两个设备用同一个IP会互相干扰。仍要写入吗？</source>
        <translation>Another listed module has the static IP %1:
%2
Two modules with one IP disturb each other. Write anyway?</translation>
    </message>
    <message>
        <source>恢复设备的出厂设置：设备的参数变回出厂时的值</source>
        <translation>Restores the module&apos;s factory settings: its values go back to those it left the factory with</translation>
    </message>
    <message>
        <source>读取设备的参数，再按其中的Modbus-TCP设置（IP、本地端口、ModBus地址）读取保持寄存器0，不写入任何寄存器</source>
        <translation>Reads the module&apos;s values, then reads holding register 0 where they say it serves Modbus-TCP (IP, local port, Modbus address); writes no register</translation>
    </message>
    <message>
        <source>检测Modbus</source>
        <translation>Check Modbus</translation>
    </message>
    <message>
        <source>检测Modbus-TCP...</source>
        <translation>Checking Modbus-TCP...</translation>
    </message>
</context>
<context>
    <name>OutcomeText</name>
    <message>
        <source>两个设备将得到同一个IP %1</source>
        <translation>Two modules would get the same IP %1</translation>
    </message>
    <message>
        <source>设备无应答</source>
        <translation>the module did not answer</translation>
    </message>
    <message>
        <source>设备拒绝写入（状态 %1）</source>
        <translation>the module refused the write (status %1)</translation>
    </message>
    <message>
        <source>读回的数值与写入的不同：%1</source>
        <translation>the values read back differ from those written: %1</translation>
    </message>
    <message>
        <source>设备只报告了部分参数，缺少：%1</source>
        <translation>the module reported only some of its parameters; missing: %1</translation>
    </message>
    <message>
        <source>设备仍使用原MAC地址</source>
        <translation>the module still uses its old MAC</translation>
    </message>
    <message>
        <source>另一个设备已使用此MAC地址：%1</source>
        <translation>another module already has this MAC: %1</translation>
    </message>
    <message>
        <source>另一个设备也以新MAC地址应答：%1</source>
        <translation>another module answers with the new MAC too: %1</translation>
    </message>
    <message>
        <source>被新的搜索取代</source>
        <translation>taken over by a new search</translation>
    </message>
    <message>
        <source>已停止</source>
        <translation>stopped</translation>
    </message>
    <message>
        <source>两个设备共用此MAC地址，不能写入或备份：请断开其中一个设备，然后修改另一个设备的MAC地址</source>
        <translation>Two modules share this MAC, so nothing is written to it or backed up: disconnect one of them, then change the other one&apos;s MAC</translation>
    </message>
    <message>
        <source>读取网络参数失败：%1</source>
        <translation>Reading the network values failed: %1</translation>
    </message>
    <message>
        <source>读取设备参数失败：%1</source>
        <translation>Reading the device values failed: %1</translation>
    </message>
    <message>
        <source>下载网络参数失败：%1</source>
        <translation>Writing the network values failed: %1</translation>
    </message>
    <message>
        <source>下载设备参数失败：%1</source>
        <translation>Writing the device values failed: %1</translation>
    </message>
    <message>
        <source>未写入MAC地址：%1</source>
        <translation>MAC address not written: %1</translation>
    </message>
    <message>
        <source>写入MAC地址失败：两个设备以新MAC地址应答：%1 和 %2</source>
        <translation>Writing the MAC address failed: two modules answer with the new MAC: %1 and %2</translation>
    </message>
    <message>
        <source>写入MAC地址失败：%1</source>
        <translation>Writing the MAC address failed: %1</translation>
    </message>
    <message>
        <source>非法功能</source>
        <translation>illegal function</translation>
    </message>
    <message>
        <source>非法数据地址</source>
        <translation>illegal data address</translation>
    </message>
    <message>
        <source>非法数据值</source>
        <translation>illegal data value</translation>
    </message>
    <message>
        <source>从站设备故障</source>
        <translation>server device failure</translation>
    </message>
    <message>
        <source>确认</source>
        <translation>acknowledge</translation>
    </message>
    <message>
        <source>从站设备忙</source>
        <translation>server device busy</translation>
    </message>
    <message>
        <source>存储奇偶校验错误</source>
        <translation>memory parity error</translation>
    </message>
    <message>
        <source>网关路径不可用</source>
        <translation>gateway path unavailable</translation>
    </message>
    <message>
        <source>网关目标设备无响应</source>
        <translation>gateway target device failed to respond</translation>
    </message>
    <message>
        <source>未知异常</source>
        <translation>unknown exception</translation>
    </message>
    <message>
        <source>错误的应答：事务号 %1 不是本次请求的</source>
        <translation>wrong answer: transaction id %1 is not this request&apos;s</translation>
    </message>
    <message>
        <source>错误的应答：协议号不是0</source>
        <translation>wrong answer: the protocol id is not 0</translation>
    </message>
    <message>
        <source>错误的应答：来自单元号 %1，而不是 %2</source>
        <translation>wrong answer: from unit id %1, not %2</translation>
    </message>
    <message>
        <source>错误的应答：功能码 %1，而不是 %2</source>
        <translation>wrong answer: function %1, not %2</translation>
    </message>
    <message>
        <source>错误的应答：长度与请求不符</source>
        <translation>wrong answer: its length does not fit the request</translation>
    </message>
    <message>
        <source>应答，%1 ms，寄存器 %2：%3</source>
        <translation>answers in %1 ms, register %2: %3</translation>
    </message>
    <message>
        <source>以异常 %1（%2）应答，%3 ms</source>
        <translation>answers with exception %1 (%2) in %3 ms</translation>
    </message>
    <message>
        <source>连接被拒绝：此端口无程序监听</source>
        <translation>connection refused: nothing listens at this port</translation>
    </message>
    <message>
        <source>已连接，但 %1 ms 内无应答</source>
        <translation>connected, but no answer within %1 ms</translation>
    </message>
    <message>
        <source>连接失败：%1</source>
        <translation>connection failed: %1</translation>
    </message>
    <message>
        <source>服务器未应答就关闭了连接</source>
        <translation>the server closed the connection without answering</translation>
    </message>
    <message>
        <source>设备工作在TCP客户端模式，不监听任何端口，未检测</source>
        <translation>the module works as a TCP client and listens on nothing; not checked</translation>
    </message>
    <message>
        <source>设备使用DHCP，当前地址未知，未检测</source>
        <translation>the module uses DHCP and its current address is not known; not checked</translation>
    </message>
    <message>
        <source>检测请求无法发送</source>
        <translation>the check cannot be sent</translation>
    </message>
    <message>
        <source>未检测：读取参数失败，%1</source>
        <translation>not checked: reading its values failed, %1</translation>
    </message>
    <message>
        <source>Modbus-TCP：%1</source>
        <translation>Modbus-TCP: %1</translation>
    </message>
    <message>
        <source>Modbus-TCP %1:%2 单元号 %3：%4</source>
        <translation>Modbus-TCP %1:%2 unit %3: %4</translation>
    </message>
    <message>
        <source>温度上限值 继电器关联</source>
        <translation>the temperature high limit&apos;s relay</translation>
    </message>
    <message>
        <source>温度下限值 继电器关联</source>
        <translation>the temperature low limit&apos;s relay</translation>
    </message>
    <message>
        <source>湿度上限值 继电器关联</source>
        <translation>the humidity high limit&apos;s relay</translation>
    </message>
    <message>
        <source>湿度下限值 继电器关联</source>
        <translation>the humidity low limit&apos;s relay</translation>
    </message>
    <message>
        <source>%1的值 %2 不是可选项（无、1、2）</source>
        <translation>%1 holds %2, which is none of its choices (none, 1, 2)</translation>
    </message>
    <message>
        <source>%1 到 %2</source>
        <translation>%1 to %2</translation>
    </message>
    <message>
        <source>不合格的静态IP地址: 应为单播主机地址，即 1.0.0.0 到 223.255.255.255（127.x.x.x 除外）!!!</source>
        <translation>Unusable static IP address: it must be a unicast host address, 1.0.0.0 to 223.255.255.255 except 127.x.x.x!</translation>
    </message>
    <message>
        <source>不合格的静态IP地址: %1 是子网的网络地址，应为 %2 之间的地址!!!</source>
        <translation>Unusable static IP address: %1 is the subnet&apos;s network address; it must be from %2!</translation>
    </message>
    <message>
        <source>不合格的静态IP地址: %1 是子网的广播地址，应为 %2 之间的地址!!!</source>
        <translation>Unusable static IP address: %1 is the subnet&apos;s broadcast address; it must be from %2!</translation>
    </message>
    <message>
        <source>不合格的子网掩码: 不能是0.0.0.0，应如255.255.255.0，掩码中的1从最高位起连续!!!</source>
        <translation>Unusable netmask: it cannot be 0.0.0.0; like 255.255.255.0, its one bits must run from the top without a gap!</translation>
    </message>
    <message>
        <source>不合格的网关地址: %1 是子网的网络地址，应为 %2 之间的地址!!!</source>
        <translation>Unusable gateway address: %1 is the subnet&apos;s network address; it must be from %2!</translation>
    </message>
    <message>
        <source>不合格的网关地址: %1 是子网的广播地址，应为 %2 之间的地址!!!</source>
        <translation>Unusable gateway address: %1 is the subnet&apos;s broadcast address; it must be from %2!</translation>
    </message>
    <message>
        <source>不合格的网关地址: 不能与静态IP %1 相同，应为子网内的另一地址（%2）!!!</source>
        <translation>Unusable gateway address: it cannot be the static IP %1; it must be another address of the subnet (%2)!</translation>
    </message>
    <message>
        <source>不合格的端口号: ModBus-TCP 本地端口不能是0，应为 1 到 65535!!!</source>
        <translation>Invalid port: the ModBus-TCP local port cannot be 0; it must be 1 to 65535!</translation>
    </message>
    <message>
        <source>错误的应答：异常码0不是Modbus异常</source>
        <translation>wrong answer: exception code 0 is no Modbus exception</translation>
    </message>
    <message>
        <source>未检测：设备的地址 %1 不是设备能有的地址（0.x.x.x、127.x.x.x、224.0.0.0 及以上），在此应答的只会是本机或无人</source>
        <translation>not checked: the module&apos;s address %1 is not one a module can have (0.x.x.x, 127.x.x.x, 224.0.0.0 and up): what answers there is this computer, or nothing</translation>
    </message>
    <message>
        <source>应为十进制数，如 25.25、-0.5 或 30</source>
        <translation>a decimal number such as 25.25, -0.5 or 30</translation>
    </message>
    <message>
        <source>应为 %1 到 %2 的整数</source>
        <translation>a whole number from %1 to %2</translation>
    </message>
    <message>
        <source>应为四个 0 到 255 的数，以点分隔，如 192.168.0.9</source>
        <translation>four numbers from 0 to 255 joined by dots, such as 192.168.0.9</translation>
    </message>
    <message>
        <source>应为六个两位十六进制数，以“-”分隔，如 0A-1B-2C-00-00-00</source>
        <translation>six two-digit hexadecimal numbers joined by &quot;-&quot;, such as 0A-1B-2C-00-00-00</translation>
    </message>
    <message>
        <source>最多 %1 个字节的文字（一个汉字占两个字节）</source>
        <translation>text of at most %1 bytes (a Chinese character takes two)</translation>
    </message>
    <message>
        <source>设备无应答，无法确认是否已写入</source>
        <translation>the module did not answer, so whether the values were written is unknown</translation>
    </message>
    <message>
        <source>此MAC有两个设备应答且内容不同，两个设备共用此MAC：请断开其中一个设备，再修改另一个设备的MAC地址</source>
        <translation>two modules with different values answer for this MAC, so they share it: disconnect one of them, then change the other one&apos;s MAC</translation>
    </message>
    <message>
        <source>下载网络参数未确认：%1</source>
        <translation>Writing the network values not confirmed: %1</translation>
    </message>
    <message>
        <source>下载设备参数未确认：%1</source>
        <translation>Writing the device values not confirmed: %1</translation>
    </message>
</context>
<context>
    <name>PageTexts</name>
    <message>
        <source>请先在设备列表中双击选择设备</source>
        <translation>First choose a module: double-click it in the module list</translation>
    </message>
    <message>
        <source>已取消，未发送任何数据</source>
        <translation>Cancelled; nothing was sent</translation>
    </message>
</context>
<context>
    <name>ReportMaker</name>
    <message>
        <source>正在生成报告，请等它完成</source>
        <translation>A report is being made: wait for it to finish</translation>
    </message>
    <message>
        <source>请先在设备列表中选择要写入报告的设备</source>
        <translation>First select the modules for the report in the module list</translation>
    </message>
    <message>
        <source>保存调试报告</source>
        <translation>Save the commissioning report</translation>
    </message>
    <message>
        <source>PDF (*.pdf);;CSV 表格 (*.csv);;JSON (*.json)</source>
        <translation>PDF (*.pdf);;CSV table (*.csv);;JSON (*.json)</translation>
    </message>
    <message>
        <source>生成报告：读取并检测 %1 个设备...</source>
        <translation>Report: reading and checking %1 modules...</translation>
    </message>
    <message>
        <source>已保存报告到 %1：%2 个设备，%3 个应答Modbus-TCP</source>
        <translation>Report saved to %1: %2 modules, %3 answer Modbus-TCP</translation>
    </message>
    <message>
        <source>无法写入文件 %1：%2</source>
        <translation>Cannot write the file %1: %2</translation>
    </message>
    <message>
        <source>已停止，未保存报告</source>
        <translation>Stopped; no report saved</translation>
    </message>
</context>
<context>
    <name>ReportPdf</name>
    <message>
        <source>MAC地址</source>
        <translation>MAC</translation>
    </message>
    <message>
        <source>设备IP</source>
        <translation>IP</translation>
    </message>
    <message>
        <source>设备名称</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>固件版本</source>
        <translation>Firmware</translation>
    </message>
    <message>
        <source>IP获取方式</source>
        <translation>IP mode</translation>
    </message>
    <message>
        <source>静态IP</source>
        <translation>Static IP</translation>
    </message>
    <message>
        <source>子网掩码</source>
        <translation>Netmask</translation>
    </message>
    <message>
        <source>网关地址</source>
        <translation>Gateway</translation>
    </message>
    <message>
        <source>ModBus-TCP 本地端口</source>
        <translation>Modbus-TCP local port</translation>
    </message>
    <message>
        <source>ModBus-TCP 目标地址</source>
        <translation>Modbus-TCP destination address</translation>
    </message>
    <message>
        <source>ModBus-TCP 目标端口</source>
        <translation>Modbus-TCP destination port</translation>
    </message>
    <message>
        <source>工作模式</source>
        <translation>Work mode</translation>
    </message>
    <message>
        <source>ModBus地址</source>
        <translation>Modbus address</translation>
    </message>
    <message>
        <source>读取失败</source>
        <translation>Read failed</translation>
    </message>
    <message>
        <source>Modbus-TCP检测</source>
        <translation>Modbus-TCP check</translation>
    </message>
    <message>
        <source>无</source>
        <translation>None</translation>
    </message>
    <message>
        <source>调试报告</source>
        <translation>Commissioning report</translation>
    </message>
    <message>
        <source>时间</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>计算机</source>
        <translation>Computer</translation>
    </message>
    <message>
        <source>工具</source>
        <translation>Tool</translation>
    </message>
    <message>
        <source>（未应答搜索）</source>
        <translation>(did not answer a search)</translation>
    </message>
    <message>
        <source>%1:%2，单元号 %3，用时 %4 ms</source>
        <translation>%1:%2, unit id %3, took %4 ms</translation>
    </message>
    <message>
        <source>读数</source>
        <translation>Reading</translation>
    </message>
    <message>
        <source>未检测</source>
        <translation>Not checked</translation>
    </message>
    <message>
        <source>应答</source>
        <translation>Answers</translation>
    </message>
    <message>
        <source>异常应答</source>
        <translation>Exception answer</translation>
    </message>
    <message>
        <source>拒绝连接</source>
        <translation>Connection refused</translation>
    </message>
    <message>
        <source>无应答</source>
        <translation>No answer</translation>
    </message>
    <message>
        <source>连接失败</source>
        <translation>Connection failed</translation>
    </message>
    <message>
        <source>连接被关闭</source>
        <translation>Connection closed</translation>
    </message>
    <message>
        <source>应答不符</source>
        <translation>Wrong answer</translation>
    </message>
    <message>
        <source>客户端模式，未检测</source>
        <translation>Client mode, not checked</translation>
    </message>
    <message>
        <source>没有地址，未检测</source>
        <translation>No address, not checked</translation>
    </message>
    <message>
        <source>现场</source>
        <translation>Site</translation>
    </message>
    <message>
        <source>客户</source>
        <translation>Customer</translation>
    </message>
    <message>
        <source>调试人员</source>
        <translation>Technician</translation>
    </message>
    <message>
        <source>设备一览</source>
        <translation>Summary</translation>
    </message>
    <message>
        <source>设备一览（续）</source>
        <translation>Summary (continued)</translation>
    </message>
    <message>
        <source>设备数量：%1，应答Modbus-TCP：%2，有问题：%3</source>
        <translation>Modules: %1, answering Modbus-TCP: %2, with a problem: %3</translation>
    </message>
    <message>
        <source>单元号</source>
        <translation>Unit id</translation>
    </message>
    <message>
        <source>各设备</source>
        <translation>Modules</translation>
    </message>
    <message>
        <source>设备 %1 / %2</source>
        <translation>Module %1 / %2</translation>
    </message>
    <message>
        <source>温度</source>
        <translation>Temperature</translation>
    </message>
    <message>
        <source>湿度</source>
        <translation>Humidity</translation>
    </message>
    <message>
        <source>上限值</source>
        <translation>High limit</translation>
    </message>
    <message>
        <source>下限值</source>
        <translation>Low limit</translation>
    </message>
    <message>
        <source>回差值</source>
        <translation>Hysteresis</translation>
    </message>
    <message>
        <source>校准值</source>
        <translation>Offset</translation>
    </message>
    <message>
        <source>继电器</source>
        <translation>Relay</translation>
    </message>
    <message>
        <source>寄存器 %1：%2</source>
        <translation>register %1: %2</translation>
    </message>
    <message>
        <source>签字</source>
        <translation>Signatures</translation>
    </message>
    <message>
        <source>%1签字：</source>
        <translation>%1 signature:</translation>
    </message>
    <message>
        <source>日期：</source>
        <translation>Date:</translation>
    </message>
    <message>
        <source>%1 / %2</source>
        <translation>%1 / %2</translation>
    </message>
</context>
<context>
    <name>ProfileDialog</name>
    <message>
        <source>寄存器配置</source>
        <translation>Register profile</translation>
    </message>
    <message>
        <source>读数在哪个寄存器、按什么类型和比例存放，配置协议并不规定：默认配置是模拟器的寄存器表，请对照设备手册检查。</source>
        <translation>Which registers hold the readings, and in which type and scale, is not part of the configuration protocol: the default profile is the simulator's register map. Check it against the module's manual.</translation>
    </message>
    <message>
        <source>寄存器配置文件内容</source>
        <translation>Register profile file contents</translation>
    </message>
    <message>
        <source>打开文件...</source>
        <translation>Open file...</translation>
    </message>
    <message>
        <source>默认配置</source>
        <translation>Default profile</translation>
    </message>
    <message>
        <source>打开寄存器配置</source>
        <translation>Open a register profile</translation>
    </message>
    <message>
        <source>寄存器配置 (*.json)</source>
        <translation>Register profiles (*.json)</translation>
    </message>
    <message>
        <source>文件未采用：%1</source>
        <translation>File not taken: %1</translation>
    </message>
    <message>
        <source>配置未采用：%1</source>
        <translation>Profile not taken: %1</translation>
    </message>
</context>
<context>
    <name>ReadingCells</name>
    <message>
        <source>寄存器中没有按寄存器配置可解码的数值</source>
        <translation>The registers hold no number the register profile decodes</translation>
    </message>
    <message>
        <source>数值无效</source>
        <translation>bad value</translation>
    </message>
    <message>
        <source>等待重新连接；上次：%1</source>
        <translation>Waiting to reconnect; last time: %1</translation>
    </message>
    <message>
        <source>等待重连</source>
        <translation>waiting to reconnect</translation>
    </message>
    <message>
        <source>读取失败</source>
        <translation>read failed</translation>
    </message>
    <message>
        <source>读取于 %1</source>
        <translation>Read at %1</translation>
    </message>
    <message>
        <source>%1 的读数；之后：%2</source>
        <translation>Reading of %1; since then: %2</translation>
    </message>
    <message>
        <source>%1（过时）</source>
        <translation>%1 (stale)</translation>
    </message>
</context>
<context>
    <name>CalibrationDialog</name>
    <message>
        <source>校准</source>
        <translation>Calibrate</translation>
    </message>
    <message>
        <source>样本数</source>
        <translation>Samples</translation>
    </message>
    <message>
        <source>读取样本</source>
        <translation>Read samples</translation>
    </message>
    <message>
        <source>温度参考值</source>
        <translation>Temperature reference</translation>
    </message>
    <message>
        <source>湿度参考值</source>
        <translation>Humidity reference</translation>
    </message>
    <message>
        <source>温度容差</source>
        <translation>Temperature tolerance</translation>
    </message>
    <message>
        <source>湿度容差</source>
        <translation>Humidity tolerance</translation>
    </message>
    <message>
        <source>不校准</source>
        <translation>not calibrated</translation>
    </message>
    <message>
        <source>写入并验证</source>
        <translation>Write and verify</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>无法读取：%1</source>
        <translation>Cannot read: %1</translation>
    </message>
    <message>
        <source>读取中：0/%1...</source>
        <translation>Reading: 0/%1...</translation>
    </message>
    <message>
        <source>读取中：%1/%2...</source>
        <translation>Reading: %1/%2...</translation>
    </message>
    <message>
        <source>寄存器中没有按寄存器配置可解码的数值</source>
        <translation>The registers hold no number the register profile decodes</translation>
    </message>
    <message>
        <source>只读到 %1 个有效读数（需要 %2 个），最后一次：%3</source>
        <translation>Only %1 good readings of the %2 needed; the last: %3</translation>
    </message>
    <message>
        <source>温度</source>
        <translation>Temperature</translation>
    </message>
    <message>
        <source>湿度</source>
        <translation>Humidity</translation>
    </message>
    <message>
        <source>%1：平均 %2 %3，波动 %4 %3（%5 个样本）</source>
        <translation>%1: mean %2 %3, spread %4 %3 (%5 samples)</translation>
    </message>
    <message>
        <source>请输入参考值</source>
        <translation>Enter the reference values</translation>
    </message>
    <message>
        <source>校准值已写入并确认。再次读取 %1 个样本：</source>
        <translation>Calibration values written and read back. Read %1 samples again:</translation>
    </message>
    <message>
        <source>%1：现为 %2 %3（波动 %4 %3），与参考值相差 %5 %3，在 %6 %3 以内：一致</source>
        <translation>%1: now %2 %3 (spread %4 %3), %5 %3 from the reference, within %6 %3: agrees</translation>
    </message>
    <message>
        <source>%1：现为 %2 %3（波动 %4 %3），与参考值相差 %5 %3，超出 %6 %3：不一致</source>
        <translation>%1: now %2 %3 (spread %4 %3), %5 %3 from the reference, beyond %6 %3: does not agree</translation>
    </message>
    <message>
        <source>温度校准值</source>
        <translation>Temperature calibration</translation>
    </message>
    <message>
        <source>湿度校准值</source>
        <translation>Humidity calibration</translation>
    </message>
    <message>
        <source>%1：%2 → %3</source>
        <translation>%1: %2 → %3</translation>
    </message>
    <message>
        <source>%1：%2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>容差应为数字</source>
        <translation>The tolerances must be numbers</translation>
    </message>
    <message>
        <source>写入校准值...</source>
        <translation>Writing the calibration values...</translation>
    </message>
    <message>
        <source>校准值未写入或未确认：见信息区</source>
        <translation>The calibration values were not written or not confirmed: see the information area</translation>
    </message>
</context>
<context>
    <name>ReadingsView</name>
    <message>
        <source>1 分钟</source>
        <translation>1 min</translation>
    </message>
    <message>
        <source>10 分钟</source>
        <translation>10 min</translation>
    </message>
    <message>
        <source>1 小时</source>
        <translation>1 h</translation>
    </message>
    <message>
        <source>CSV 文件 (*.csv)</source>
        <translation>CSV files (*.csv)</translation>
    </message>
    <message>
        <source>PNG 图片 (*.png)</source>
        <translation>PNG images (*.png)</translation>
    </message>
    <message>
        <source>保存图片</source>
        <translation>Save image</translation>
    </message>
    <message>
        <source>保存图片...</source>
        <translation>Save PNG...</translation>
    </message>
    <message>
        <source>实时数据</source>
        <translation>Live readings</translation>
    </message>
    <message>
        <source>已保存：%1</source>
        <translation>Saved: %1</translation>
    </message>
    <message>
        <source>无法保存：%1</source>
        <translation>Cannot save: %1</translation>
    </message>
    <message>
        <source>时间范围</source>
        <translation>Time span</translation>
    </message>
    <message>
        <source>显示的设备</source>
        <translation>Modules shown</translation>
    </message>
    <message>
        <source>暂停</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>清除</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>温度</source>
        <translation>Temperature</translation>
    </message>
    <message>
        <source>温度曲线</source>
        <translation>Temperature plot</translation>
    </message>
    <message>
        <source>湿度</source>
        <translation>Humidity</translation>
    </message>
    <message>
        <source>湿度曲线</source>
        <translation>Humidity plot</translation>
    </message>
    <message>
        <source>记录CSV</source>
        <translation>Log to CSV</translation>
    </message>
    <message>
        <source>记录CSV...</source>
        <translation>Log CSV...</translation>
    </message>
    <message>
        <source>记录到 %1</source>
        <translation>Logging to %1</translation>
    </message>
    <message>
        <source>记录已结束</source>
        <translation>Log ended</translation>
    </message>
</context>
<context>
    <name>DeviceListColumns</name>
    <message>
        <source>设备IP</source>
        <translation>IP</translation>
    </message>
    <message>
        <source>设备名称</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>MAC地址</source>
        <translation>MAC</translation>
    </message>
    <message>
        <source>固件版本</source>
        <translation>Firmware</translation>
    </message>
    <message>
        <source>网卡</source>
        <translation>Adapter</translation>
    </message>
    <message>
        <source>温度</source>
        <translation>Temperature</translation>
    </message>
    <message>
        <source>湿度</source>
        <translation>Humidity</translation>
    </message>
</context>
<context>
    <name>LongRun</name>
    <message>
        <source>正在进行的设备完成后停止...</source>
        <translation>Stopping once the modules under way are done...</translation>
    </message>
    <message>
        <source>请等正在进行的检测、报告或备份结束，或点击&quot;停止&quot;</source>
        <translation>Wait for the check, report or backup under way to end, or click &quot;Stop&quot;</translation>
    </message>
</context>
<context>
    <name>RowChecks</name>
    <message>
        <source>请先在设备列表中选择要检测的设备（按住Ctrl或Shift可多选）</source>
        <translation>First select the modules to check in the module list (Ctrl or Shift selects more than one)</translation>
    </message>
    <message>
        <source>检测Modbus-TCP：%1 个设备...</source>
        <translation>Checking Modbus-TCP: %1 modules...</translation>
    </message>
    <message>
        <source>Modbus-TCP检测结束：%1 个应答，%2 个未应答</source>
        <translation>Modbus-TCP check finished: %1 answer, %2 do not</translation>
    </message>
    <message>
        <source>Modbus-TCP检测已停止：%1 个应答，%2 个未应答，%3 个未检测</source>
        <translation>Modbus-TCP check stopped: %1 answer, %2 do not, %3 not checked</translation>
    </message>
</context>
<context>
    <name>DeviceListSave</name>
    <message>
        <source>保存设备列表</source>
        <translation>Save the module list</translation>
    </message>
    <message>
        <source>CSV 表格 (*.csv);;JSON (*.json)</source>
        <translation>CSV table (*.csv);;JSON (*.json)</translation>
    </message>
    <message>
        <source>已保存 %1 个设备到 %2</source>
        <translation>%1 modules saved to %2</translation>
    </message>
    <message>
        <source>无法写入文件 %1：%2</source>
        <translation>Cannot write the file %1: %2</translation>
    </message>
</context>
<context>
    <name>ChosenModuleTracking</name>
    <message>
        <source>当前设备：%1</source>
        <translation>Module: %1</translation>
    </message>
    <message>
        <source>当前设备：未选择（双击设备列表中的设备）</source>
        <translation>Module: none chosen (double-click a module in the list)</translation>
    </message>
    <message>
        <source>（列表中选中的是其他设备，双击或按回车读取）</source>
        <translation> (another module is selected in the list: double-click it or press Enter to read it)</translation>
    </message>
</context>
<context>
    <name>BatchLauncher</name>
    <message>
        <source>请先在设备列表中选择要批量设置的设备（按住Ctrl或Shift可多选）</source>
        <translation>First select the modules for the batch in the module list (Ctrl or Shift selects several)</translation>
    </message>
    <message>
        <source>批量设置IP...</source>
        <translation>Batch addresses...</translation>
    </message>
</context>
<context>
    <name>ListReadings</name>
    <message>
        <source>读数只显示前 %1 个检测过的设备</source>
        <translation>Readings are shown for the first %1 modules checked only</translation>
    </message>
</context>
</TS>
