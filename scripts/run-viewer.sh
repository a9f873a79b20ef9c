#!/usr/bin/env bash
# Installs what is missing, builds, writes the synthetic scene recording and runs the
# viewer on it. The demo folder holds a copy of the viewer with a data folder whose
# configuration plays that recording; build/bin/depthview itself keeps the sensor
# configuration. Stop it with Escape, by closing the window, or with Ctrl+C.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
# (With the virtual sensor's private module list, build/openni/, for the command in the
# virtual sensor section of docs/development.md.)
bash scripts/build.sh --targets "depthview depthview_fixture_writer depthview_virtual_sensor_list" build

demo=$PWD/build/demo
mkdir -p "$demo/data"
cp build/bin/depthview "$demo/depthview"
if [ ! -f "$demo/data/scene.oni" ]; then
  build/bin/depthview-fixture-writer scene "$demo/data/scene.oni"
fi
# OpenNI resolves a relative recording path against the working directory, so the
# configuration names it absolutely.
cat > "$demo/data/OpenNIGrabber_config.xml" <<XML
<OpenNI>
	<Log writeToConsole="false" writeToFile="false">
		<LogLevel value="3"/>
	</Log>
	<ProductionNodes>
		<Recording file="$demo/data/scene.oni"/>
	</ProductionNodes>
</OpenNI>
XML
cd "$demo"  # its offscreen snapshot goes to the working directory
exec "$demo/depthview"
