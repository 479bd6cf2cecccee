unit KpDialog;

{ Text dialogs built on the components. }

interface

uses
  KpCompnt;

procedure ShowMessageBox(const Title, Text: string);

implementation

procedure ShowMessageBox(const Title, Text: string);
var
  Box: TKpComponent;
begin
  InitComponent(Box, 'MessageBox', Title);
  WriteLn('[', ComponentTitle(Box), ']');
  WriteLn('  ', Text);
end;

end.
